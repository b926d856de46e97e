/*
 * Builds the box for each question and turns the button pressed into that question's typed answer.
 * show() and input(), left to subclasses, are the only calls that reach the user; here each
 * question picks its kind, buttons and Enter default.
 */
#include "platform/dialogs.h"

#include "platform/fs.h"
#include "platform/questions.h"

namespace {

// The two kinds of question box: a warning of what going ahead does, and a plain question.
BoxDialogs::Box warningBox(const QString& text, int buttons, Dialogs::Button byDefault) {
    return {Dialogs::Kind::Warning, QStringLiteral("Warning"), text, buttons, byDefault};
}
BoxDialogs::Box questionBox(const QString& text, int buttons, Dialogs::Button byDefault) {
    return {Dialogs::Kind::Confirmation, QStringLiteral("Confirm"), text, buttons, byDefault};
}

}  // namespace

// Example: a Yes|No|YesToAll box closed without a button gives No; a box offering only Ok gives
// Ok.
BoxDialogs::Button BoxDialogs::Box::closed() const {
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    return Ok;
}

// Only Yes or Ok agree, so a closed Yes|No or Ok|Cancel box, whose closed() is No or Cancel,
// counts as a refusal.
bool BoxDialogs::agreed(const Box& box) {
    const Button pressed = show(box);
    return pressed == Yes || pressed == Ok;
}

void BoxDialogs::message(Kind kind, const QString& caption, const QString& text) {
    show({kind, caption, text, Ok, Ok});
}

// The archive's bare name is the caption and the field starts empty; cancelling gives "", the same
// as no password.
QString BoxDialogs::password(const QString& archivePath) {
    return input(fs::bareName(archivePath), QStringLiteral("Password needed"), QString());
}

Dialogs::ReplaceAnswer BoxDialogs::replaceGameFile(const QString& file, const QString& folder, const QString& archive) {
    // The second line says which map would replace the file, and in which game folder.
    const QString text = questions::replaceGameFile(file) + u'\n' + questions::replaceWhere(folder, archive);
    // No is the Enter default, and a No or a closed box both answer No.
    switch (show(warningBox(text, Yes | No | YesToAll, No))) {
    case Yes: return ReplaceAnswer::Yes;
    case YesToAll: return ReplaceAnswer::YesToAll;
    default: return ReplaceAnswer::No;
    }
}

bool BoxDialogs::confirmDelete(Deletion what) {
    const QString text = questions::confirmDelete(what);
    switch (what) {
    // Demo and Cache get their own buttons, with Enter on the refusal; the other three deletions
    // fall through to Yes|No with No on Enter.
    case Deletion::Demo: return agreed(warningBox(text, Ok | Cancel, Cancel));
    case Deletion::Cache: return agreed(warningBox(text, No | Ok, No));
    case Deletion::SavedArchives:
    case Deletion::ArchivesOnceInstalled:
    case Deletion::SourcesAfterFailure: break;
    }
    return agreed(warningBox(text, Yes | No, No));
}

bool BoxDialogs::installAnyway(const QList<MapPackages>& missing) {
    return agreed(warningBox(questions::installAnyway(missing), Yes | No, No));
}

bool BoxDialogs::installFromCacheToo(const QList<MapPackages>& packages) {
    return agreed(questionBox(questions::installFromCacheToo(packages), Yes | No, No));
}

bool BoxDialogs::uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) {
    return agreed(questionBox(questions::uninstallAnyway(needingMap, packages, bringingMap), Yes | No, No));
}

bool BoxDialogs::replaceSavedArchive(const QString& name, const QString& lyingIn) {
    return agreed(questionBox(questions::replaceSavedArchive(name, lyingIn), Yes | No, No));
}

bool BoxDialogs::confirmQuit() {
    // Enter presses OK here, unlike the other questions.
    return agreed(questionBox(QStringLiteral("You wanna quit Tarrow?"), Ok | Cancel, Ok));
}
