#include "install/rar_events.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/progress.h"

namespace {

// The part of a stored name after its last '\' or ':' (archive names always use '\').
QString entryFileName(const QString& name) {
    for (qsizetype i = name.size() - 1; i >= 0; --i)
        if (name[i] == u'\\' || name[i] == u':') return name.mid(i + 1);
    return name;
}

// A name has an extension when its text after the last '.' is not empty and that '.' comes after every
// '\' and ':' of the name.
bool hasExtension(const QString& name) {
    const QString file = entryFileName(name);
    const qsizetype dot = file.lastIndexOf(u'.');
    return dot >= 0 && dot < file.size() - 1;
}

}  // namespace

void DFUnRarFileProcessing(AppState& state, const TDFRARHeaderData& hdrData, int /*status*/) {
    if (!hasExtension(hdrData.FileName)) return;   // folders and names without an extension
    ++state.archiveEntryCounter;
    if (!state.extracting) state.scratch.append(entryFileName(hdrData.FileName));
}

void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password) {
    password = dialogs.input(fs::bareName(archiveFileName),
                             QStringLiteral("Password needed"), QString());
    if (progress) progress->repaint();   // the box may have been drawn over the progress window
}
