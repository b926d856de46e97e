/*
 * Reads and writes the program's settings file, a fixed-order text file with a [Folders] section
 * of four lines and a [Gametypes] section, and derives from it the game's folder layout. load()
 * fills both a Loaded record and state.layout, then resolves the game's sub-folders, creates the
 * temp folder and lists the saved-map folders and demos. fileLines() builds the lines that load()
 * expects, in the same order, and save() validates the folders and writes them atomically while
 * holding the folder lock. The remaining helpers check whether a folder is the game's, word the
 * wrong-folder message and convert the previous release's tarrow.ini in place.
 */
#include "settings/settings.h"

#include "commands/folderlock.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "platform/encoding.h"
#include "platform/fs.h"

namespace settings {

namespace {

// The saved-maps folder counts toward this cap, so at most 34 of its sub-folders are listed.
constexpr int MaxSavedMapFolders = 35;
// Length passed to cp1252::cut for each saved-map folder path.
constexpr int MaxFolderPath = 150;

// For "UT2003=C:\Games" this gives "C:\Games"; a line with no '=', such as the bare "True" of the
// fourth folder line, comes back whole.
QString afterFirstEquals(const QString& line) {
    const int eq = line.indexOf(u'=');
    return eq < 0 ? line : line.mid(eq + 1);
}

// Reads lines from `lines` starting at *pos until one equals `marker`; false at the end.
bool skipTo(const QStringList& lines, int* pos, const QString& marker) {
    // Leaves *pos just past the marker, so the next read is the section's first line; on failure
    // *pos equals the line count.
    while (*pos < lines.size())
        if (lines[(*pos)++] == marker) return true;
    return false;
}

// Past the end this gives an empty string, so a cut-off file yields empty fields instead of
// failing.
QString next(const QStringList& lines, int* pos) { return *pos < lines.size() ? lines[(*pos)++] : QString(); }

}  // namespace

QString gametypeKey(const QString& line) {
    const int eq = line.indexOf(u'=');
    if (eq < 0) return line;
    // Keeps the part before the first '=' and drops the 49 characters after it. For "CTF=Capture
    // the flag" the text after '=' is shorter than 49, so the key is "CTF".
    return line.left(eq) + line.mid(eq + 1 + 49);
}

QList<QPair<QString, QString>> filterEntries(const QString& filterString) {
    QList<QPair<QString, QString>> out;
    const QStringList parts = filterString.split(u'|');
    // Pairs consecutive parts, so "CTF|ctf|DM|dm" gives two pairs; a trailing unpaired part is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) out.append({parts[i], parts[i + 1]});
    return out;
}

QStringList additionalLines(const QString& addgt) {
    QStringList out;
    QString text = addgt.trimmed();
    // For "AS=Assault,X=Y" this gives "AS=Assault" and then "X=Y". A remainder shorter than three
    // characters is dropped, and only the last piece is trimmed.
    while (text.size() >= 3) {
        const int comma = text.indexOf(u',');
        if (comma < 0) {
            out << text.trimmed();
            break;
        }
        out << text.left(comma);
        text = text.mid(comma + 1);
    }
    return out;
}

QStringList fileLines(const QString& gameFolder, const QString& savedMaps, const QString& demos, bool lookInSubdirs,
                      const QString& addgt) {
    QString maps = savedMaps;
    // A single trailing separator is dropped; savedMapFolders() adds it back when the paths are
    // built.
    if (maps.endsWith(u'\\') || maps.endsWith(u'/')) maps.chop(1);
    // load() reads the four lines after [Folders] by position, so their order must stay. The five
    // stock gametypes are the lines load() skips before it collects additional ones.
    QStringList lines{QStringLiteral("[Folders]"),
                      QStringLiteral("UT2003=") + gameFolder,
                      QStringLiteral("Maps=") + maps,
                      QStringLiteral("Demos=") + demos,
                      lookInSubdirs ? QStringLiteral("True") : QStringLiteral("False"),
                      QString(),
                      QStringLiteral("[Gametypes]"),
                      QStringLiteral("All=All types"),
                      QStringLiteral("CTF=Capture the flag"),
                      QStringLiteral("DOM=Double Domination"),
                      QStringLiteral("BR=Bombing Run"),
                      QStringLiteral("DM=Death Match")};
    if (!addgt.isEmpty()) lines += additionalLines(addgt);
    return lines;
}

bool write(const QString& path, const QStringList& lines, QString* error) {
    // The text goes to a temporary file first, so a failed write leaves the previous settings in
    // place.
    return fs::writeOwnFileAtomic(path, fs::joinLines(lines), error);
}

namespace {
// The game's sub-folders, each with the name it is made with when it is missing.
struct SubFolder {
    QString FolderLayout::*member;
    const char* name;
};
// Pairs each FolderLayout member with its folder name, so deriveFolders() and subFolderName()
// share one list.
constexpr SubFolder kSubFolders[] = {
    {&FolderLayout::animations, "animations"}, {&FolderLayout::maps, "maps"},
    {&FolderLayout::music, "music"},           {&FolderLayout::karmaData, "KarmaData"},
    {&FolderLayout::staticMeshes, "StaticMeshes"}, {&FolderLayout::sounds, "Sounds"},
    {&FolderLayout::textures, "Textures"},     {&FolderLayout::system, "System"},
    {&FolderLayout::cache, "Cache"},           {&FolderLayout::help, "help"},
};
}  // namespace

QString subFolderName(QString FolderLayout::*folder) {
    for (const SubFolder& f : kSubFolders)
        if (f.member == folder) return QLatin1String(f.name);
    // A member that is not in the table has no name.
    return {};
}

void deriveFolders(FolderLayout& l) {
    const QString s = fs::sep();
    // Each sub-folder as the disk spells it where it exists (Maps, Music), so messages and listings show
    // the path the user sees; the game itself ignores the case.
    for (const SubFolder& f : kSubFolders) l.*f.member = fs::resolve(l.gameFolder + s + QLatin1String(f.name) + s);
}

QStringList savedMapFolders(const QString& savedMaps, bool lookInSubdirs) {
    const QString s = fs::sep();
    QStringList out{cp1252::cut(savedMaps + s, MaxFolderPath)};
    if (!lookInSubdirs) return out;
    // The top folder's already cut path is searched for sub-folders, and each one is added as
    // savedMaps plus its name, cut to the same length.
    for (const fs::Entry& e : fs::find(out.first(), QStringLiteral("*."), fs::Folder)) {
        if (e.name == u"." || e.name == u"..") continue;
        if (out.size() >= MaxSavedMapFolders) break;
        out << cp1252::cut(savedMaps + s + e.name + s, MaxFolderPath);
    }
    return out;
}

QStringList demoList(const FolderLayout& l) {
    QStringList out;
    // Only names are kept, not paths: demos from the System folder first, then every file in the
    // demos folder, with no removal of duplicates.
    for (const fs::Entry& e : fs::find(l.system, QStringLiteral("*.dem"), fs::Normal)) out << e.name;
    if (!l.demos.isEmpty())
        for (const fs::Entry& e : fs::find(l.demos, QStringLiteral("*.*"), fs::Normal)) out << e.name;
    return out;
}

bool storable(const QString& folder) {
    // A folder passes only when it has no line break and comes back unchanged after encoding to
    // Windows-1252 and decoding again.
    return !folder.contains(u'\r') && !folder.contains(u'\n') && cp1252::decode(cp1252::encode(folder)) == folder;
}

QStringList gameFolderMarks() {
    const QString s = fs::sep();
    QStringList marks{s + "system" + s + "ut2003.exe"};
#ifndef Q_OS_WIN
    // The native port's game, and a dedicated server, which has only the package tool.
    marks << s + "system" + s + "ut2003-bin" << s + "system" + s + "ucc-bin";
#endif
    return marks;
}

bool isGameFolder(const QString& folder) {
    const QStringList marks = gameFolderMarks();
    // A folder counts as the game's when any one of the marks exists beneath it.
    return std::any_of(marks.cbegin(), marks.cend(), [&folder](const QString& mark) { return fs::fileExists(folder + mark); });
}

QString missingText() { return QStringLiteral("Missing configuration.\nFile or directory may have been deleted"); }

bool load(AppState& state, Loaded& out, QString* error) {
    const QString path = state.settingsPath();
    const QString shown = QDir::toNativeSeparators(fs::resolve(path));
    // Only a name that is really not there is a missing configuration; a link, a folder or a file that
    // cannot be read is named for what it is.
    if (!fs::fileExists(path) && !fs::isSymLink(path) && !fs::folderExists(path)) {
        if (error) *error = missingText();
        return false;
    }
    QStringList lines;
    bool tooLarge = false;
    // With no error from the reader itself, a file over MaxSettingsBytes is reported with the size
    // limit and what to do.
    if (!fs::readOwnLines(path, MaxSettingsBytes, lines, error, &tooLarge)) {
        if (tooLarge && error)
            *error = QStringLiteral("The settings file %1 is larger than a settings file can be (1 MB): it was not read. "
                                    "Delete it, or save the configuration again on the Config page (on the command line: "
                                    "config set).")
                         .arg(shown);
        return false;
    }
    int pos = 0;
    if (!skipTo(lines, &pos, QStringLiteral("[Folders]"))) {
        if (error)
            *error = QStringLiteral("The settings file %1 is %2: it has no [Folders] section. Save the configuration "
                                    "again on the Config page (on the command line: config set).")
                         .arg(shown, lines.isEmpty() ? QStringLiteral("empty") : QStringLiteral("damaged"));
        return false;
    }
    // Set before the [Gametypes] check, so a caller can tell that the folders were read even when
    // the load fails afterwards.
    out.foldersRead = true;
    out.gameFolder = afterFirstEquals(next(lines, &pos));
    out.savedMaps = afterFirstEquals(next(lines, &pos));
    out.demos = afterFirstEquals(next(lines, &pos));
    out.lookInSubdirs = next(lines, &pos) == u"True";
    // What has been read stays even when the gametypes section turns out to be missing.
    state.layout.gameFolder = out.gameFolder;
    state.layout.savedMaps = out.savedMaps;
    state.layout.demos = out.demos;
    state.layout.lookInSubdirs = out.lookInSubdirs;
    // When this fails, state.layout already holds the folders, but no sub-folders have been
    // derived and no saved-map folder list has been built.
    if (!skipTo(lines, &pos, QStringLiteral("[Gametypes]"))) {
        if (error)
            *error = QStringLiteral("The settings file %1 is damaged: it has no [Gametypes] section. Save the "
                                    "configuration again on the Config page (on the command line: config set).")
                         .arg(shown);
        return false;
    }
    // The first gametype key is not trimmed; an empty section gives an empty key and a
    // filterString of "|".
    const QString firstKey = gametypeKey(next(lines, &pos));
    out.filterString = firstKey.toUpper() + u'|' + firstKey;
    QString additional;
    // The counter starts at 2 for the second gametype line, so lines numbered 6 and up, after the
    // five stock ones, are joined with commas into additionalGametypes, which additionalLines()
    // splits again on save.
    for (int counter = 2; pos < lines.size(); ++counter) {
        const QString line = lines[pos++];
        if (counter > 5) additional += line + u',';
        const QString key = gametypeKey(line);
        out.filterString += u'|' + key.toUpper() + u'|' + key.trimmed();
    }
    additional.chop(1);
    out.additionalGametypes = additional;

    FolderLayout& l = state.layout;
    l.additionalGametypes = out.additionalGametypes;
    deriveFolders(l);
    // The temp folder is created on every successful load, before the saved-map folders and demos
    // are listed.
    fs::makeFolder(state.tempFolder());
    l.savedMapFolders = savedMapFolders(l.savedMaps, l.lookInSubdirs);
    out.demoList = demoList(l);
    return true;
}

QString gameFolderAbove(const QString& folder) {
    QString up = fs::resolve(folder);
    for (;;) {
        const QString parent = QFileInfo(up).path();
        // Ends at the root, where the parent equals the path, or at an empty or "." parent. The
        // chosen folder itself is never tested, only the folders above it.
        if (parent == up || parent.isEmpty() || parent == u'.') return {};
        if (isGameFolder(parent)) return QDir::toNativeSeparators(parent);
        up = parent;
    }
}

QString wrongGameFolderText(const QString& chosen) {
    QStringList looked;
    for (const QString& mark : gameFolderMarks()) looked << chosen + mark;
    // Every mark is named with its full path, joined with " or ", so the user sees each place that
    // was checked.
    QString text = QStringLiteral("It looks like you specified wrong directory\nI can't find ") + looked.join(QStringLiteral(" or "));
    const QString game = gameFolderAbove(chosen);
    if (!game.isEmpty())
        text += QStringLiteral("\n\nThis folder lies inside the game: the game folder is %1").arg(game);
    return text;
}

bool convertPrevious(const QString& programFolder, QString* error) {
    const QString path = programFolder + fs::sep() + QStringLiteral("tarrow.ini");
    // With neither a file nor a link named tarrow.ini there is nothing to convert, and that counts
    // as success.
    if (!fs::fileExists(path) && !fs::isSymLink(path)) return true;
    QStringList old;
    if (!fs::readOwnLines(path, old, error)) return false;
    QStringList lines;
    // The first old line is kept as it is, the next two get the UT2003= and Maps= keys, an empty
    // Demos= line is added, and the old lines from the fourth onward follow unchanged. Missing old
    // lines become empty strings.
    lines << old.value(0) << QStringLiteral("UT2003=") + old.value(1) << QStringLiteral("Maps=") + old.value(2)
          << QStringLiteral("Demos=");
    lines += old.mid(3);
    // Written in one step through a temporary file: the old settings are replaced only when the new ones
    // are safely on disk.
    return fs::writeOwnFileAtomic(path, fs::joinLines(lines), error);
}

bool save(AppState& state, Dialogs& dialogs, const Configuration& c) {
    // Only before a first successful load must both the game folder and the saved-maps folder be
    // set.
    if (state.notConfigured && (c.gameFolder == NotSet || c.savedMaps == NotSet)) {
        dialogs.error(QStringLiteral("You need to set all directories before you save the config O_o"));
        return false;
    }
    // A folder the settings file cannot hold would come back under another name at the next load.
    for (const QString& folder : {c.gameFolder, c.savedMaps, c.demos}) {
        if (storable(folder)) continue;
        dialogs.error(QStringLiteral("The folder %1 cannot be stored in the settings file: its name has "
                                     "characters outside Windows-1252 or a line break. Choose another folder.")
                          .arg(folder));
        return false;
    }
    QString error;
    FolderLock lock = FolderLock::take(state);
    if (!lock.held()) {
        dialogs.error(lock.refusal());
        return false;
    }
    const bool written = write(state.settingsPath(),
                               fileLines(c.gameFolder, c.savedMaps, c.demos, c.lookInSubdirs, c.additionalGametypes),
                               &error);
    // Released before any error box, so the folder is not held while the box waits for the user.
    lock.release();
    if (!written) {
        dialogs.error(error);
        return false;
    }
    return true;
}

}  // namespace settings
