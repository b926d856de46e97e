/*
 * Turns the names a user types into the archive names or installed-list lines they stand for, and
 * suggests close names when one does not fit. vocabularyOf builds, for each kind of operand, the
 * accepted aliases and the aliases of things in the opposite state. It also gives what each is
 * said to be and the order results come in. resolve matches each name by exact spelling, then by
 * nameKey, and reports ambiguous, opposite-state and unknown names, with suggestions from
 * closeNames.
 */
#include "cli/names.h"

#include "cli/output.h"
#include "state/gamefiles.h"

#include <QHash>
#include <QSet>

#include <QRegularExpression>

#include <algorithm>

namespace cli {

// Each .ut2 file the record lists, with the extension compared without case and cut off, e.g.
// CTF-Foo.ut2 gives CTF-Foo.
QStringList mapNamesOf(const MapRecord& record) {
    QStringList maps;
    for (const QString& file : record.files)
        if (gamefiles::extensionOf(file).compare(u".ut2", Qt::CaseInsensitive) == 0) maps << file.chopped(4);
    return maps;
}

// Without a .ut2 file, the archive name minus its last extension, e.g. CTF-Foo.zip gives CTF-Foo;
// a name with no dot stays whole.
QString mapOf(const MapRecord& record) {
    const QStringList maps = mapNamesOf(record);
    if (!maps.isEmpty()) return maps.first();
    const qsizetype dot = record.archive_name.lastIndexOf(u'.');
    return dot < 0 ? record.archive_name : record.archive_name.left(dot);
}

namespace {

// Letters to change, add or drop to turn a into b.
qsizetype editDistance(const QString& a, const QString& b) {
    // Levenshtein distance kept in a single row. diagonal holds the previous row's value at j-1
    // before it is overwritten. "face" to "fact" gives 1.
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

QStringList closeNames(const QString& name, const QStringList& candidates) {
    // Both the name and every candidate are compared through nameKey; an empty key gives no
    // suggestions at all.
    const QString key = gamefiles::nameKey(name);
    if (key.isEmpty()) return {};
    // A quarter of the key's length, at least 1: a 10-letter key allows 2 edits, a 3-letter key 1.
    const qsizetype allowed = std::max<qsizetype>(1, key.size() / 4);
    QList<std::pair<qsizetype, QString>> close;
    for (const QString& candidate : candidates) {
        const QString other = gamefiles::nameKey(candidate);
        qsizetype distance = editDistance(key, other);
        // One name holding the other whole: "face" for CTF-Face, "CTF-Foo.ut2" for CTF-Foo.
        const bool holds = key.size() >= 3 && other.size() >= 3 && (other.contains(key) || key.contains(other));
        if (distance > allowed && holds) distance = allowed;
        // A candidate listed twice is kept once, at its first distance.
        if (distance <= allowed &&
            std::none_of(close.cbegin(), close.cend(), [&](const auto& c) { return c.second == candidate; }))
            close.append({distance, candidate});
    }
    // A stable sort keeps the candidates' own order among equal distances.
    std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& c : std::as_const(close)) out << c.second;
    return out;
}

QString joinedList(const QStringList& items, const QString& word) {
    QString list;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Commas between items and the word before the last, e.g. with "and": a, b and c; a single
        // item stands alone.
        if (i > 0) list += i + 1 == items.size() ? u' ' + word + u' ' : QStringLiteral(", ");
        list += items.at(i);
    }
    return list;
}

QString didYouMean(const QString& name, const QStringList& candidates) {
    // At most three suggestions, the closest first.
    const QStringList close = closeNames(name, candidates).mid(0, 3);
    return close.isEmpty() ? QString() : QStringLiteral(" (did you mean %1?)").arg(joinedList(close));
}

namespace {

QList<Alias> archiveAliases(const Collection& c, const QStringList& archives) {
    // The first record with a given archive name wins.
    QHash<QString, const MapRecord*> byArchive;   // one pass, however large the collection
    for (const MapRecord& r : c.records)
        if (!byArchive.contains(r.archive_name)) byArchive.insert(r.archive_name, &r);
    QList<Alias> out;
    for (const QString& archive : archives) {
        // Each archive answers to its own name, its uninstall line and every map name its record
        // holds.
        out.append({archive, archive});
        out.append({maplists::uninstallLine(archive), archive});
        if (const MapRecord* r = byArchive.value(archive))
            for (const QString& map : mapNamesOf(*r)) out.append({map, archive});
    }
    return out;
}

// The installed maps, named by their line of the installed list, their archive or the maps it holds;
// each gives its line, or its archive's name when byArchive.
QList<Alias> installedAliases(const Collection& c, bool byArchive) {
    QList<Alias> out;
    // Only without byArchive do the installed list's own lines come first, so a line with no
    // installed record can still be named.
    if (!byArchive)
        for (const QString& line : c.lists.uninstall) out.append({line, line});
    for (const MapRecord& r : c.records) {
        // Only records whose installed field is exactly 1 count.
        if (r.installed != 1) continue;
        const QString line = maplists::uninstallLine(r.archive_name);
        const QString target = byArchive ? r.archive_name : line;
        if (byArchive) out.append({line, target});
        out.append({r.archive_name, target});
        for (const QString& map : mapNamesOf(r)) out.append({map, target});
    }
    return out;
}

// Archives not marked deleted, each once; installedToo decides whether installed ones are
// included.
QStringList archivesOnDisk(const Collection& c, bool installedToo) {
    QStringList out;
    for (const MapRecord& r : c.records)
        if (r.archive_deleted == 0 && (installedToo || r.installed != 1) && !out.contains(r.archive_name))
            out << r.archive_name;
    return out;
}

// The things the spellings name, each once, in the order of the spellings.
QStringList targetsOf(const QStringList& spellings, const QList<Alias>& aliases) {
    QStringList out;
    for (const QString& spelling : spellings)
        for (const Alias& a : aliases)
            if (a.spelling == spelling && !out.contains(a.target)) out << a.target;
    return out;
}

QStringList rawSpellings(const QList<Alias>& aliases) {
    QStringList out;
    for (const Alias& a : aliases)
        if (!out.contains(a.spelling)) out << a.spelling;
    return out;
}

}  // namespace

// Each case gives, in order: the accepted aliases, what an unknown name is said not to be, the
// aliases in the other state, what those are said to be, and the order picked results follow.
Vocabulary vocabularyOf(Takes kind, const Collection& c) {
    switch (kind) {
    case Takes::Installable:
        return {archiveAliases(c, c.lists.install), QStringLiteral("a saved archive or a map of one"),
                installedAliases(c, false), QStringLiteral("already installed"), c.lists.install};
    case Takes::Installed:
        return {installedAliases(c, false), QStringLiteral("an installed map"), archiveAliases(c, c.lists.install),
                QStringLiteral("not installed"), c.lists.uninstall};
    case Takes::SavedArchive:
        return {archiveAliases(c, c.lists.install), QStringLiteral("a saved archive"), installedAliases(c, false),
                QStringLiteral("installed: uninstall it first"), c.lists.install};
    // Every archive not deleted, installed or not; with no opposite state, an unknown name gets
    // only did-you-mean.
    case Takes::KnownArchive:
        return {archiveAliases(c, archivesOnDisk(c, true)), QStringLiteral("a saved archive of the map database"),
                {}, {}, {}};
    // Installed maps named by their archive plus saved archives not installed, so every target is
    // an archive name.
    case Takes::InstalledOrSaved:
        return {installedAliases(c, true) + archiveAliases(c, archivesOnDisk(c, false)),
                QStringLiteral("an installed map or a saved archive"), {}, {}, {}};
    // Every record's archive, with no message, no opposite state and no order.
    case Takes::Pattern: {
        QStringList archives;
        for (const MapRecord& r : c.records)
            if (!archives.contains(r.archive_name)) archives << r.archive_name;
        return {archiveAliases(c, archives), {}, {}, {}, {}};
    }
    default:
        return {};
    }
}

// Each cached file answers to its full name and, when a dot follows its first character, to the
// name before the last dot: Foo.zip also as Foo.
Vocabulary cacheVocabulary(const QStringList& cached) {
    Vocabulary v;
    v.unknown = QStringLiteral("in the cache");
    for (const QString& name : cached) {
        v.aliases.append({name, name});
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot > 0) v.aliases.append({name.left(dot), name});
    }
    return v;
}

// The first alias of each nameKey, so spellings that differ only as nameKey ignores are given
// once.
QStringList spellingsOf(const Vocabulary& v) {
    QStringList out;
    QSet<QString> seen;
    for (const Alias& a : v.aliases) {
        const QString key = gamefiles::nameKey(a.spelling);
        if (seen.contains(key)) continue;
        seen.insert(key);
        out << a.spelling;
    }
    return out;
}

bool resolve(const QStringList& names, const Vocabulary& v, QStringList& picked) {
    // Exact spelling is tried first, and nameKey only when it misses, so a look-alike cannot make
    // an exact spelling ambiguous.
    QHash<QString, QStringList> bySpelling;
    QHash<QString, QStringList> byKey;
    const auto note = [](QStringList& fits, const QString& target) {
        if (!fits.contains(target)) fits << target;
    };
    for (const Alias& a : v.aliases) {
        note(bySpelling[a.spelling], a.target);
        note(byKey[gamefiles::nameKey(a.spelling)], a.target);
    }
    QStringList targets;
    QSet<QString> chosen;
    bool ok = true;
    for (const QString& name : names) {
        const QStringList fits = bySpelling.contains(name) ? bySpelling.value(name) : byKey.value(gamefiles::nameKey(name));
        // A name fitting exactly one target is taken; naming the same target again adds nothing.
        if (fits.size() == 1) {
            if (!chosen.contains(fits.first())) targets << fits.first();
            chosen.insert(fits.first());
            continue;
        }
        // Any other name fails the whole call, but the loop goes on, so every bad name is reported
        // in one run.
        ok = false;
        if (fits.size() > 1) {
            printErr(QStringLiteral("error: %1 names more than one: %2 (give it as spelled)").arg(name, joinedList(fits, QStringLiteral("and"))));
            continue;
        }
        // A name matching, by sameName, something in the other state is told as such, e.g. "X is
        // already installed".
        const auto exactly = std::find_if(v.elsewhere.cbegin(), v.elsewhere.cend(),
                                          [&](const Alias& a) { return gamefiles::sameName(a.spelling, name); });
        if (exactly != v.elsewhere.cend()) {
            printErr(QStringLiteral("error: %1 is %2").arg(name, v.elsewhereSays));
            continue;
        }
        // The close names of the kind taken, one per thing; else a close thing in the other state, said so.
        const QStringList close = targetsOf(closeNames(name, rawSpellings(v.aliases)), v.aliases).mid(0, 3);
        const QStringList closeElsewhere = targetsOf(closeNames(name, rawSpellings(v.elsewhere)), v.elsewhere).mid(0, 3);
        QString said = QStringLiteral("error: %1 is not %2").arg(name, v.unknown);
        if (!close.isEmpty())
            said += QStringLiteral(" (did you mean %1?)").arg(joinedList(close));
        else if (!closeElsewhere.isEmpty())
            said += QStringLiteral("; %1 %2 %3").arg(joinedList(closeElsewhere, QStringLiteral("and")),
                                                     closeElsewhere.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                                     v.elsewhereSays);
        printErr(said);
    }
    // On failure picked is left untouched.
    if (!ok) return false;
    picked.clear();
    // Targets in v.order come first, in its order; the rest follow in the order first named.
    for (const QString& thing : v.order)
        if (chosen.remove(thing)) picked << thing;
    for (const QString& target : std::as_const(targets))
        if (chosen.contains(target)) picked << target;   // things outside the order, as named
    return true;
}

bool fitsPattern(const QString& pattern, const QStringList& names) {
    // Without a wildcard character the pattern matches anywhere in a name, "face" acting as
    // *face*. Case is ignored, and one matching name is enough.
    const bool wild = pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
    const QRegularExpression re(
        QRegularExpression::wildcardToRegularExpression(wild ? pattern : u'*' + pattern + u'*'),
        QRegularExpression::CaseInsensitiveOption);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return re.match(n).hasMatch(); });
}

}  // namespace cli
