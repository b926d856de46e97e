#pragma once
// Dialogs for tests: every box is recorded (kind, caption, text, buttons and default) and answered from a queue of
// expectations. A box the test did not expect fails the test. A question is asked in the window's box for it,
// and answered with the button the test names.

#include "platform/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

class ScriptedDialogs : public BoxDialogs {
public:
    struct Box {
        QString what;       // "message", "input", "folder", "files"
        Kind kind = Kind::Plain;
        QString caption;
        QString text;       // message text, input prompt, folder title
        int buttons = 0;    // the buttons offered
        int defaultButton = 0;   // the one Enter presses (messages)
        QString startFolder;     // where a folder browser opens
    };
    struct Answer {
        QString what;       // which call it answers ("message", "input", "folder", "files")
        QString textContains;  // when not empty, the box's text must contain it
        int button = Ok;       // for messages
        QString text;          // for input and folder
        bool accepted = true;  // for input
        QStringList files;     // for files
    };

    // Expect a message box whose text contains `contains`, answered with `button`.
    ScriptedDialogs& expectMessage(const QString& contains, int button = Ok);
    ScriptedDialogs& expectInput(const QString& answer, bool accepted = true, const QString& contains = {});
    ScriptedDialogs& expectFolder(const QString& path);
    ScriptedDialogs& expectFiles(const QStringList& files);

    Button show(const BoxDialogs::Box& box) override;   // records it as a Box above
    QString input(const QString& caption, const QString& prompt, const QString& text, bool* accepted) override;
    QString browseFolder(const QString& title, const QString& startFolder) override;
    QStringList openFiles(const QString& initialDir, const QString& filter) override;

    const QList<Box>& shown() const { return shown_; }
    QStringList texts() const;             // the texts of all boxes shown, in order
    int pending() const { return static_cast<int>(queue_.size()); }
    bool allAnswered() const { return queue_.isEmpty() && unexpected_.isEmpty(); }
    QStringList unexpected() const { return unexpected_; }
    void clear();

private:
    Answer take(const QString& what, const QString& text);
    QList<Answer> queue_;
    QList<Box> shown_;
    QStringList unexpected_;
};

// Use at the end of a test: every expected box came, and no other.
#define VERIFY_DIALOGS(d)                                                                   \
    do {                                                                                    \
        QVERIFY2((d).unexpected().isEmpty(), qPrintable("unexpected box: " + (d).unexpected().join(" | "))); \
        QVERIFY2((d).pending() == 0, qPrintable(QString("%1 expected box(es) never came").arg((d).pending()))); \
    } while (0)
