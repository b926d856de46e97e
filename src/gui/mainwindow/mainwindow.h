#pragma once
// The main window: six pages, the window states, quitting, help. It owns the application-wide state and
// the shared components, and hands each page what it needs.

#include "archives/passwordquestions.h"
#include "session/session.h"
#include "state/appstate.h"
#include "state/windowhooks.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class CachePage;
class ConfigPage;
class DemoPage;
class Dialogs;
class HelpViewer;
class InstallPage;
class QScrollArea;
class QTabWidget;
class ArchiveInspector;
class ProgressWindow;
class UninstallPage;
class UzPage;

class MainWindow : public QWidget, public WindowHooks {
    Q_OBJECT
public:
    // dialogs: the boxes to use (the window's own Qt boxes when null). programFolder: the current folder
    // when empty.
    explicit MainWindow(Dialogs* dialogs = nullptr, const QString& programFolder = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs the start-up: binds the record files, converts the previous release's files, then either loads
    // the settings and updates the database or leads a first-time user to the Config page.
    void startUp();

    Session& session() { return *session_; }
    AppState& state() { return session_->state; }
    bool inspectorOpened() const;   // the archive inspector shows an archive
    ProgressWindow* progressWindow() const { return progress_; }
    ArchiveInspector* inspector() const { return inspector_; }
    HelpViewer* helpViewer() const { return help_; }

    // The six pages. Each names itself and its controls (objectName) in one table in its own file.
    InstallPage* installPage;
    CachePage* cachePage;
    UninstallPage* uninstallPage;
    UzPage* uzPage;
    DemoPage* demoPage;
    ConfigPage* configPage;

    int helpContext() const { return helpContext_; }
    bool quitRequested() const { return quitRequested_; }

    // WindowHooks
    void setMainEnabled(bool enabled) override;
    void repaintMain() override;

    void refillMapLists();   // both map lists from the map database
    void enterState(WindowState state);
    void showPage(int index);   // 0 "Install maps" ... 5 "Config"
    // The settings load: reads the settings file, derives the folders and shows them (edits, filters,
    // demo list). On failure the window enters the "load failed" state. Returns whether it succeeded.
    bool loadSettings();
    // Rescans the saved-map folders into the map database, then refills both map lists.
    void updateDatabase();

public slots:
    void bAvslutaClick();      // all five Quit buttons
    void PageControl1Change(int index);
    void FilterChange();
    void configurationSaved();   // the Config page wrote the settings file

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPages();
    void removeEmptyTempFolder();
    void setOtherPagesEnabled(bool enabled);
    void fillFilters(const QString& filterString);
    // Gives the focus to the first control of the page shown (the install page's list).
    void focusFirstControl();

    // The program folder's state, the map database (the map lists follow it) and the archive components.
    std::unique_ptr<Session> session_;
    // An archive's password is asked in a box.
    std::unique_ptr<PasswordQuestions> passwords_;

    std::unique_ptr<Dialogs> ownDialogs_;
    Dialogs* dialogs_;
    ProgressWindow* progress_ = nullptr;
    ArchiveInspector* inspector_ = nullptr;
    QWidget* pages_ = nullptr;          // the six pages, at their laid-out size
    QTabWidget* pageTabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;     // shows them in a window that fits the screen
    HelpViewer* help_ = nullptr;
    int helpContext_ = 30;
    bool quitRequested_ = false;
    QPointer<QWidget> focusBeforeCommand_;   // where the focus was when a command disabled the window
};
