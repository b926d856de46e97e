#pragma once
// The "Config" page: the three folders, the sub-folder choice, additional gametypes, Save and Update.

#include "settings/settings.h"
#include "state/pagecontext.h"

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class ConfigPage : public QWidget {
    Q_OBJECT
public:
    ConfigPage(PageContext ctx, QWidget* parent = nullptr);

    // The page's controls. Their names in the window (objectName) are listed in one table in configpage.cpp.
    QLabel* gameFolderLabel;
    QLineEdit* gameFolder;
    QPushButton* setGameFolder;
    QLabel* demoFolderLabel;
    QLineEdit* demoFolder;
    QPushButton* setDemoFolder;
    QLabel* savedMapsLabel;
    QLineEdit* savedMapsFolder;
    QPushButton* setSavedMapsFolder;
    QCheckBox* lookInSubdirsBox;
    QLabel* gametypesLabel;
    QLineEdit* additionalGametypes;
    QPushButton* saveButton;
    QToolButton* updateButton;
    QFrame* notePanel;
    QPlainTextEdit* note;
    QLabel* creditLine;

    // The folders and choices read from the settings file.
    void showSettings(const settings::Loaded& loaded);
    void showLookInSubdirs(bool on);
    bool lookInSubdirs() const;
    // Update database is offered once the program is configured.
    void offerUpdate(bool offered);

public slots:
    void bSet_Ut_DirClick();
    void bSet_Demo_DirClick();
    void bSet_Map_DirClick();
    void bSaveConfigClick();
    void bUpdateClick();
    void folderEditClick();
    void Label7Click();   // the credit label: the help's "About Tarrow"

signals:
    void aboutRequested();
    // The settings file was written: the window takes the new settings up.
    void saved();
    // Update: the window rescans the saved-map folders into the map database.
    void updateRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString browseFrom(const QLineEdit* edit, const QString& title);

    PageContext ctx_;
};
