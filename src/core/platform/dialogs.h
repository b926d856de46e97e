#pragma once
// The one place that shows modal boxes and asks the user. Every question the program asks is a method
// of its own, given what it is about and giving a typed answer. The window asks them in its boxes
// (BoxDialogs below, QtDialogs); the terminal program on its terminal or from its flags; tests from a
// script (tests/support/scripted_dialogs.h) that records every box.

#include <QString>
#include <QStringList>

class Dialogs {
public:
    enum class Kind { Plain, Information, Warning, Error, Confirmation, NoIcon };
    // The buttons of the window's boxes.
    enum Button : int { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, YesToAll = 0x10 };

    // What the user says to replacing a file the game already has.
    enum class ReplaceAnswer { No, Yes, YesToAll };
    // What a deletion the user is asked to confirm takes.
    enum class Deletion {
        SavedArchives,           // the archives selected in the saved-maps folders
        ArchivesOnceInstalled,   // the archives of an install, once each is installed
        Demo,                    // the selected demo
        SourcesAfterFailure,     // the files the game's tool worked on, though it failed on some
        Cache,                   // everything in the game's download cache
    };

    // A map and the packages a question about it names.
    struct MapPackages {
        QString map;
        QStringList packages;
    };

    virtual ~Dialogs() = default;

    // A box that tells something, with an OK button.
    virtual void message(Kind kind, const QString& caption, const QString& text) = 0;
    // Conveniences with the usual captions.
    void plain(const QString& text) { message(Kind::Plain, QStringLiteral("Tarrow"), text); }
    void information(const QString& text) { message(Kind::Information, QStringLiteral("Information"), text); }
    void warning(const QString& text) { message(Kind::Warning, QStringLiteral("Warning"), text); }
    void error(const QString& text) { message(Kind::Error, QStringLiteral("Error"), text); }

    // The questions. Each one's safe answer (keep the file, delete nothing) is what Enter gives, unless
    // said otherwise.

    // The password of an encrypted archive (its path); "" when none is given.
    virtual QString password(const QString& archivePath) = 0;
    // A file the game already has in folder (a game folder) is brought again by archive (its name; ""
    // when the file comes from elsewhere, the download cache): replace it, this once or for the rest of
    // the archive?
    virtual ReplaceAnswer replaceGameFile(const QString& file, const QString& folder, const QString& archive) = 0;
    // Delete the files?
    virtual bool confirmDelete(Deletion what) = 0;
    // Maps of the archives being installed need packages that will be neither in the game nor in any
    // installed map once the install is over: install their archives anyway? One question for the batch.
    virtual bool installAnyway(const QList<MapPackages>& missing) = 0;
    // Maps of the archives being installed need packages that are in the download cache: install them
    // too, once the install is over? One question for the batch.
    virtual bool installFromCacheToo(const QList<MapPackages>& packages) = 0;
    // needingMap, which stays installed, needs packages that only bringingMap (a line of the uninstall
    // list) brought: uninstall bringingMap anyway?
    virtual bool uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) = 0;
    // An archive named name is already in the saved-maps folders (in the sub-folder lyingIn; "" when in
    // the saved-maps folder itself): replace it with the one brought in?
    virtual bool replaceSavedArchive(const QString& name, const QString& lyingIn) = 0;
    // Quit the program? Quitting loses nothing: Enter says yes.
    virtual bool confirmQuit() = 0;

    // Folder browser opening at startFolder (the user's home when it is "" or gone): the chosen path
    // without a trailing separator (a root keeps its separator); "" when cancelled.
    virtual QString browseFolder(const QString& title, const QString& startFolder) = 0;
    // Multi-file open dialog; filter in Qt form ("UT2003 compressed files (*.uz2);;All files (*)").
    virtual QStringList openFiles(const QString& initialDir, const QString& filter) = 0;

    // Whether a question reaches someone who can answer it (a terminal program run without a terminal and
    // without --yes answers by itself).
    virtual bool canAsk() const { return true; }
};

// Dialogs that ask every question in a box, as the window does. The box of each question (its look,
// caption, text, buttons and the one Enter presses) is made here, once, for the window and for the
// dialogs that stand in for it in tests and unattended runs; they show boxes.
class BoxDialogs : public Dialogs {
public:
    struct Box {
        Kind kind = Kind::Plain;
        QString caption;
        QString text;
        int buttons = Ok;         // the buttons offered, an OR of Button
        Button byDefault = Ok;    // the one Enter presses, set on every box: every desktop then offers the
                                  // same answer first
        // The answer of a box closed without a button: Cancel when offered, else No when offered, else Ok.
        Button closed() const;
    };

    // Shows the box and gives the button pressed (closed() when it was closed without one).
    virtual Button show(const Box& box) = 0;
    // Input box. Returns the text typed; *accepted (when given) tells OK from Cancel. Cancel gives "".
    virtual QString input(const QString& caption, const QString& prompt, const QString& text,
                          bool* accepted = nullptr) = 0;

    void message(Kind kind, const QString& caption, const QString& text) override;
    QString password(const QString& archivePath) override;
    ReplaceAnswer replaceGameFile(const QString& file, const QString& folder, const QString& archive) override;
    bool confirmDelete(Deletion what) override;
    bool installAnyway(const QList<MapPackages>& missing) override;
    bool installFromCacheToo(const QList<MapPackages>& packages) override;
    bool uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) override;
    bool replaceSavedArchive(const QString& name, const QString& lyingIn) override;
    bool confirmQuit() override;

private:
    // A question answered by one button (Yes or OK): whether it was pressed.
    bool agreed(const Box& box);
};
