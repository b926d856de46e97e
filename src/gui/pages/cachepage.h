#pragma once
// The "Cached files" page: the game's download cache under real names, and what to do with a file.

#include "state/pagecontext.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CachePage : public QWidget {
    Q_OBJECT
public:
    CachePage(PageContext ctx, QWidget* parent = nullptr);

    // The page's controls. Their names in the window (objectName) are listed in one table in cachepage.cpp.
    QListWidget* cachedFiles;
    QCheckBox* mapsOnly;
    QGroupBox* actionBox;
    QRadioButton* installOnly;
    QRadioButton* installAndZip;
    QRadioButton* zipOnly;
    QRadioButton* deleteOnly;
    QPushButton* goButton;
    QPushButton* clearAllButton;
    QPushButton* quitButton;
    QFrame* notePanel;
    QPlainTextEdit* note;
    QLabel* noteFooter;

    // The game names of every cached file, in index order (the dependency scan looks them up).
    const QStringList& gameNames() const { return gameNames_; }

public slots:
    void TabSheet3Show();
    void CheckBox1Click();
    void bInstallCachedFilesClick();
    void bDeleteCachedFileClick();

signals:
    void quitRequested();
    // The cache has no index: the window goes back to the first page.
    void cacheMissing();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listCache();

    PageContext ctx_;
    QStringList gameNames_;
};
