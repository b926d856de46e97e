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

    QListWidget* LBuz;
    QGroupBox* GroupBox3;
    QToolButton* bSelUz;
    QLabel* Label4;
    QGroupBox* GroupBox2;
    QRadioButton* rbD2F;
    QRadioButton* rbC2Uz;
    QCheckBox* cbDelUz;
    QPushButton* bGo;
    QPlainTextEdit* mAction;
    QPushButton* bAvsluta4;
    QFrame* Panel4;
    QPlainTextEdit* Memo4;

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
