#pragma once
// How a user names things on tarrow-cli's command line: an archive by its file name, without its
// extension or by the map it holds, an installed map by its line of the installed list, a cached file with
// or without its extension. One resolver for every command: a name that fits nothing is answered with the
// close names of the kind the command takes, and a name of the other state (an installed map for install)
// is said to be so. The same vocabularies feed the shell completion.

#include "database/maplists.h"
#include "database/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

// What a command's operands are.
enum class Takes {
    Nothing,
    Installable,        // archives of the install list, or the maps they hold (install)
    Installed,          // installed maps: a line of the installed list, its archive, its maps (uninstall)
    SavedArchive,       // archives of the install list (delete)
    KnownArchive,       // any archive of the map database still on the disk (files)
    InstalledOrSaved,   // an installed map first, else a saved archive (needs)
    Cached,             // files of the download cache, by their names in the game
    Pattern,            // a name pattern over maps and archives (list)
    Files,              // files on the disk
    Shell,              // bash, zsh or fish
    ConfigPairs,        // KEY VALUE pairs of the configuration
};

// The maps an archive's record holds: its .ut2 files less their extension, in record order.
QStringList mapNamesOf(const MapRecord& record);
// The map an archive is listed under: its first map, else the archive's name less its extension.
QString mapOf(const MapRecord& record);

// The map database as the window's lists show it.
struct Collection {
    QList<MapRecord> records;
    maplists::Lists lists;   // sorted as the window shows them, the installed list without repeats
};

// A name a user may give, with the thing it names (an archive's file name, a line of the installed list, a
// cached file's name).
struct Alias {
    QString spelling;
    QString target;
};

// The names a command takes, what it says of a name that fits none, and the names of the things it does
// not take in their present state, with what it says of those.
struct Vocabulary {
    QList<Alias> aliases;
    QString unknown;            // "a saved archive": "X is not a saved archive"
    QList<Alias> elsewhere;     // installed maps, for install
    QString elsewhereSays;      // "already installed": "X is already installed"
    QStringList order;          // the order things are picked in (the list's); others follow as named
};

// The vocabulary of a kind of map names over the collection (Installable, Installed, SavedArchive,
// KnownArchive, InstalledOrSaved, Pattern); an empty one for the other kinds.
Vocabulary vocabularyOf(Takes kind, const Collection& collection);
// The files of the download cache, named with or without their extension.
Vocabulary cacheVocabulary(const QStringList& cached);

// The things the names give, in the vocabulary's order, each once. A name is matched as spelled first,
// then ignoring letter case (as the game's folders compare names). A name that fits nothing, or fits two
// things, is told on standard error with the close names of the kind taken; nothing is picked then.
bool resolve(const QStringList& names, const Vocabulary& vocabulary, QStringList& picked);

// Every spelling of the vocabulary, once (letter case aside), for completion.
QStringList spellingsOf(const Vocabulary& vocabulary);

// Candidates close to name (letter case aside): a few letters off, or holding it whole; the closest first.
QStringList closeNames(const QString& name, const QStringList& candidates);
// " (did you mean A or B?)" naming up to three of candidates, or "" when nothing is close.
QString didYouMean(const QString& name, const QStringList& candidates);
// Items joined as a sentence lists them: "A", "A or B", "A, B or C" (with "and" for word "and").
QString joinedList(const QStringList& items, const QString& word = QStringLiteral("or"));

// Does any of names fit the pattern ("CTF-*", "dm-?ar"; without a wildcard, any name holding it),
// letter case aside?
bool fitsPattern(const QString& pattern, const QStringList& names);

}  // namespace cli
