#pragma once
// The ".uz Files" page: compressing packages into the game's .uz2 form and back with the game's tool.

#include "state/pagecontext.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class UzPage : public QWidget {
    Q_OBJECT
public:
    UzPage(PageContext ctx, QWidget* parent = nullptr);

    // The page's controls. Their names in the window (objectName) are listed in one table in uzpage.cpp.
    QListWidget* chosenFiles;
    QGroupBox* chooseBox;
    QToolButton* chooseButton;
    QLabel* chooseCaption;
    QGroupBox* modeBox;
    QRadioButton* decompress;
    QRadioButton* compress;
    QCheckBox* deleteSources;
    QPushButton* goButton;
    QPlainTextEdit* runLog;
    QPushButton* quitButton;
    QFrame* notePanel;
    QPlainTextEdit* note;

    // The full paths of the files chosen with the file button, in the order listed; they go when the
    // page is shown again or a run completes.
    const QStringList& chosenPaths() const { return paths_; }

signals:
    void quitRequested();

public slots:
    void bSelUzClick();
    void bGoClick();
    void TabSheet5Show();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void untickModes();

    PageContext ctx_;
    bool running_ = false;   // a run is waiting for the tool
    QStringList paths_;
};
