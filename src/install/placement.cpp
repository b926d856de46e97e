#include "install/placement.h"

#include "database/records.h"
#include "install/tempfolder.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/progress.h"

#include <QList>

namespace {

// A placement advances the bar by 4; a value above 100 becomes 97.
constexpr double kStep = 4;
constexpr double kCeiling = 97;

// One row of the extension table: which temp files go to which game sub-folder.
struct Row {
    const char16_t* pattern;
    QString FolderLayout::*folder;
    int group;      // group of ut_files asked about before replacing (1..8), 0 = never asked
    bool counted;   // counted in the file counter when copied
};

// The rows in the order they are checked and copied.
const Row kRows[] = {
    {u"*.ukx", &FolderLayout::animations, 1, true},
    {u"*.ka", &FolderLayout::karmaData, 2, true},
    {u"*.ut2", &FolderLayout::maps, 3, true},
    {u"*.ogg", &FolderLayout::music, 4, true},
    {u"*.uax", &FolderLayout::sounds, 5, true},
    {u"*.usx", &FolderLayout::staticMeshes, 6, true},
    {u"*.utx", &FolderLayout::textures, 7, true},
    {u"*.u", &FolderLayout::system, 8, true},
    {u"*.int", &FolderLayout::system, 8, true},
    {u"*.jpg", &FolderLayout::help, 0, false},
    {u"*.gif", &FolderLayout::help, 0, false},
    {u"*.hlp", &FolderLayout::help, 0, false},
    {u"*.txt", &FolderLayout::help, 0, false},
};
constexpr int kGroups = 8;
constexpr int kMapsGroup = 3;
constexpr int kListRow = 8;   // index of the "*.int" row

// The groups of ut_files: names of the temp files asked about, per group 1..8 (index 0..7).
using UtFiles = QList<QStringList>;

// The game's registration lists, whose names are never asked about.
bool isGameListName(const QString& name) {
    return name == u"XMaps.int" || name == u"XPlayers.int" || name == u"XWeapons.int";
}

// The plain files lying directly in the temp folder that match pattern, in search order. Folders, links
// and names that could act as a path are left out.
QStringList tempFiles(const QString& temp, const QString& pattern) {
    QStringList names;
    for (const fs::Entry& e : fs::find(temp, pattern, fs::AnyFile)) {
        if (e.isFolder || !tempfolder::isPlainName(e.name)) continue;
        if (e.isLink) continue;
        names << e.name;
    }
    return names;
}

QString groupFolder(const FolderLayout& layout, int group) {
    for (const Row& row : kRows)
        if (row.group == group) return layout.*row.folder;
    return {};
}

UtFiles collectGroups(const AppState& state, Progress& progress) {
    UtFiles groups(kGroups);
    for (int g = 1; g <= kGroups; ++g) {
        for (const Row& row : kRows) {
            if (row.group != g) continue;
            for (const QString& name : tempFiles(state.layout.temp, QString::fromUtf16(row.pattern)))
                if (!isGameListName(name)) groups[g - 1] << name;
        }
        progress.advance(kStep, kCeiling);
    }
    return groups;
}

// Counts the already-present files in the shared-files file: +1 for every record read of that name, a
// new record at 2 for a name no record read has.
bool recordShared(const QString& path, const QStringList& present, QString* error) {
    QList<SharedFileRecord> table;
    if (!records::readShared(path, table, error)) return false;
    const qsizetype read = table.size();
    for (const QString& name : present) {
        bool found = false;
        for (qsizetype i = 0; i < read; ++i) {
            if (table[i].file_name != name) continue;
            ++table[i].share_count;
            found = true;
        }
        if (!found) table.append({name, 2});
    }
    return records::writeShared(path, table, error);
}

enum class Check { GoOn, Declined, Failed };

// Asks before every game file that would be replaced; records the accepted ones (maps excepted) as shared.
Check overwriteCheck(const AppState& state, Dialogs& dialogs, Progress& progress, const UtFiles& groups,
                     QString* error) {
    bool yesToAll = false;
    QStringList present;
    for (int g = 1; g <= kGroups; ++g) {
        const QString folder = groupFolder(state.layout, g);
        for (const QString& name : groups[g - 1]) {
            if (!fs::fileExists(folder + name)) continue;
            if (!yesToAll) {
                const int answer = dialogs.message(Dialogs::Kind::Warning, QStringLiteral("Warning"),
                                                   name + QStringLiteral(" already exists. Proceed anyway?"),
                                                   Dialogs::Yes | Dialogs::No | Dialogs::YesToAll);
                if (answer != Dialogs::Yes && answer != Dialogs::YesToAll) return Check::Declined;
                yesToAll = answer == Dialogs::YesToAll;
            }
            progress.repaint();
            if (g != kMapsGroup) present << name.left(SharedFileRecord::NameCapacity);
        }
    }
    if (!present.isEmpty() && !recordShared(state.sharedFilesPath(), present, error)) return Check::Failed;
    return Check::GoOn;
}

// The lines of a text file's bytes: a line ends at LF (a CR before it is dropped); text after the last
// line end is a line of its own.
QList<QByteArray> textLines(const QByteArray& data) {
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// Appends the map's registration list to the System folder's namesake, after a backup to name + ".old":
// an empty line, then every line of the map's list, each ending in CR LF. A namesake the game lacks is
// created with the map's lines.
bool mergeList(const QString& temp, const QString& name, const QString& system, QString* error) {
    QByteArray addition;
    if (!fs::readFile(temp + fs::sep() + name, addition, error)) return false;
    const QString target = system + name;
    QByteArray merged;
    if (fs::fileExists(target)) {
        if (!fs::readFile(target, merged, error)) return false;
        if (!fs::copyFile(target, target + QStringLiteral(".old"), false, error)) return false;
        merged += "\r\n";
    }
    for (const QByteArray& line : textLines(addition)) merged += line + "\r\n";
    return fs::writeFileAtomic(target, merged, error);
}

// Moves one temp file into its game sub-folder, replacing a file of that name (renamed when the temp
// folder shares the game's file system, copied otherwise). A file that could not be placed stays in the
// temp folder for the caller's clean-up.
bool copyIntoGame(const QString& temp, const QString& name, const QString& folder, QString* error) {
    return fs::placeFile(temp + fs::sep() + name, folder + name, error);
}

// The game sub-folders placed files go into.
QStringList placementFolders(const FolderLayout& layout) {
    QStringList folders;
    for (const Row& row : kRows)
        if (!folders.contains(layout.*row.folder)) folders << layout.*row.folder;
    return folders;
}

// Copies (or merges) every file of the extension table. Stops at a failed merge (error set).
bool copyIntoGameFolders(AppState& state, Progress& progress, QStringList& failed, QString* error) {
    const QString temp = state.layout.temp;
    for (int r = 0; r < static_cast<int>(std::size(kRows)); ++r) {
        const Row& row = kRows[r];
        const QString folder = state.layout.*row.folder;
        for (const QString& name : tempFiles(temp, QString::fromUtf16(row.pattern))) {
            if (r == kListRow && isMergedList(name)) {
                if (!mergeList(temp, name, folder, error)) return false;
                continue;
            }
            QString why;
            if (copyIntoGame(temp, name, folder, &why)) {
                if (row.counted) ++state.fileCounter;
            } else {
                failed << name + QStringLiteral(": ") + why;
            }
            progress.advance(kStep, kCeiling);
        }
    }
    return true;
}

void reportFailedCopies(Dialogs& dialogs, Progress& progress, const QStringList& failed) {
    if (failed.isEmpty()) return;
    constexpr int kShown = 10;
    QString text = QStringLiteral("These files could not be copied into the game folders:\n");
    text += failed.mid(0, kShown).join(u'\n');
    if (failed.size() > kShown) text += QStringLiteral("\n... and %1 more").arg(failed.size() - kShown);
    dialogs.warning(text);
    progress.repaint();
}

}  // namespace

bool isMergedList(const QString& name) {
    const QString lower = name.toLower();
    return lower.endsWith(u".int") &&
           (lower.contains(u"xplayers") || lower.contains(u"xweapons") || lower.contains(u"xmaps"));
}

PlaceResult placeExtractedFiles(AppState& state, Dialogs& dialogs, Progress& progress) {
    PlaceResult result;
    progress.advance(kStep, kCeiling);
    const UtFiles groups = collectGroups(state, progress);
    switch (overwriteCheck(state, dialogs, progress, groups, &result.error)) {
    case Check::Declined:
        result.declined = true;
        return result;
    case Check::Failed:
        return result;
    case Check::GoOn:
        break;
    }
    const qint32 before = state.fileCounter;
    copyIntoGameFolders(state, progress, result.failedCopies, &result.error);
    reportFailedCopies(dialogs, progress, result.failedCopies);
    result.placed = state.fileCounter > before;
    // The map database may say installed only of files that survive a crash: one sync for all of them.
    QString syncError;
    if (result.placed && !fs::syncFileSystems(placementFolders(state.layout), &syncError) && result.error.isEmpty())
        result.error = syncError;
    return result;
}
