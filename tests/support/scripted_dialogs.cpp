/*
 * Implements a BoxDialogs that records every dialog call in shown_ and answers it from a FIFO of
 * answers built by the expect* calls. Each override first records its box, then calls take().
 * take() pops the head of the queue only when the head's kind matches and its required substring
 * appears in the box text. Anything else is logged in unexpected_, fails the running test, and
 * gets a Cancel / not-accepted answer. Expectations must be queued before the code that opens the
 * dialogs runs, in the order the dialogs appear.
 */
#include "support/scripted_dialogs.h"

#include <QTest>

ScriptedDialogs& ScriptedDialogs::expectMessage(const QString& contains, int button) {
    // Message answers always carry accepted=true; show() looks only at the button.
    queue_.append({QStringLiteral("message"), contains, button, {}, true, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInput(const QString& answer, bool accepted, const QString& contains) {
    queue_.append({QStringLiteral("input"), contains, Ok, answer, accepted, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFolder(const QString& path) {
    // No text filter is set, so any folder browser matches whatever its title.
    queue_.append({QStringLiteral("folder"), {}, Ok, path, true, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFiles(const QStringList& files) {
    queue_.append({QStringLiteral("files"), {}, Ok, {}, true, files});
    return *this;
}

// Only the head of the queue is checked, so an expected box further back never matches out of
// order. An unmatched head stays queued, so pending() still counts it.
ScriptedDialogs::Answer ScriptedDialogs::take(const QString& what, const QString& text) {
    if (!queue_.isEmpty() && queue_.first().what == what &&
        (queue_.first().textContains.isEmpty() || text.contains(queue_.first().textContains)))
        return queue_.takeFirst();
    const QString expected = queue_.isEmpty()
                                 ? QStringLiteral("nothing")
                                 : queue_.first().what + " containing \"" + queue_.first().textContains + "\"";
    unexpected_ << what + ": \"" + text + "\" (expected " + expected + ")";
    QTest::qFail(qPrintable("unexpected " + what + " box: " + text + " (expected " + expected + ")"), __FILE__,
                 __LINE__);
    // The fallback looks like a dismissed dialog: Cancel, not accepted, and empty text and files.
    Answer fallback;
    fallback.what = what;
    fallback.button = Cancel;
    fallback.accepted = false;
    return fallback;
}

ScriptedDialogs::Button ScriptedDialogs::show(const BoxDialogs::Box& box) {
    shown_.append({QStringLiteral("message"), box.kind, box.caption, box.text, box.buttons, box.byDefault, {}});
    const Answer a = take(QStringLiteral("message"), box.text);
    // The answer is tested as a bit mask against the buttons the box offers. For example,
    // expecting Yes on an Ok-only box yields box.closed() instead.
    if (a.button & box.buttons) return static_cast<Button>(a.button);
    // An answer the box does not offer: the way a closed box answers.
    return box.closed();
}

QString ScriptedDialogs::input(const QString& caption, const QString& prompt, const QString&, bool* accepted) {
    shown_.append({QStringLiteral("input"), Kind::Plain, caption, prompt, Ok | Cancel, Ok, {}});
    const Answer a = take(QStringLiteral("input"), prompt);
    if (accepted) *accepted = a.accepted;
    // A declined input returns an empty string even when the expectation carried text.
    return a.accepted ? a.text : QString();
}

QString ScriptedDialogs::browseFolder(const QString& title, const QString& startFolder) {
    shown_.append({QStringLiteral("folder"), Kind::Plain, {}, title, 0, 0, startFolder});
    return take(QStringLiteral("folder"), title).text;
}

QStringList ScriptedDialogs::openFiles(const QString& initialDir, const QString& filter) {
    // For file pickers the record puts initialDir in caption and the filter in text, and the
    // filter is what take() matches against. expectFiles sets no substring, though, so any picker
    // matches.
    shown_.append({QStringLiteral("files"), Kind::Plain, initialDir, filter, 0, 0, {}});
    return take(QStringLiteral("files"), filter).files;
}

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const Box& b : shown_) out << b.text;
    return out;
}

// Empties all three lists, so one object can serve several phases of a test.
void ScriptedDialogs::clear() {
    queue_.clear();
    shown_.clear();
    unexpected_.clear();
}
