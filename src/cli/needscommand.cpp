/*
 * Runs the needs command: the operands are resolved against installed maps and saved archives,
 * each chosen record is read for the packages its maps need, and the result is printed as a table
 * or as JSON. The map database is loaded first. resolve gives archive names in the vocabulary's
 * order, recordOf turns each into one record index, and repeats are dropped. Installed records are
 * read from the game's maps folder and the others out of their archive. Any error, of listing or
 * of a map, is told on standard error and makes the exit Failed, while the other maps are still
 * shown.
 */
#include "cli/needscommand.h"

#include "cli/names.h"
#include "cli/output.h"
#include "database/maplists.h"
#include "packages/needs.h"
#include "platform/fs.h"
#include "state/gamefiles.h"

#include <QHash>
#include <QJsonDocument>

namespace cli {

qsizetype recordOf(const QList<MapRecord>& table, const QString& archive) {
    // Two passes: an installed record of the archive wins over a saved one, even when the saved
    // one comes earlier in the table. A record that is neither installed nor has its archive on
    // the disk is never returned.
    for (const bool installed : {true, false})
        for (qsizetype i = 0; i < table.size(); ++i)
            if (table[i].archive_name == archive && (installed ? table[i].installed == 1 : table[i].archive_deleted == 0))
                return i;
    return -1;
}

namespace {

Exit run(Session& s, const QStringList& operands, const Arguments& a) {
    Collection collection;
    QString error;
    if (!s.maps.load(collection.records, &error)) {
        s.dialogs.error(error);
        return Exit::Failed;
    }
    const QList<MapRecord>& table = collection.records;
    QStringList archives;
    // A name that fits nothing, or fits two things, has already been told by resolve, so nothing
    // more is printed here.
    if (!resolve(operands, vocabularyOf(Takes::InstalledOrSaved, collection), archives)) return Exit::Failed;
    QList<qsizetype> chosen;
    for (const QString& archive : std::as_const(archives))
        if (const qsizetype i = recordOf(table, archive); i >= 0 && !chosen.contains(i)) chosen << i;
    bool ok = true;

    needs::Places places(s.state.layout);
    // Places is set up once, from the layout and the whole table, before any map is read, and
    // every lookup below shares it.
    places.setInstalled(table);
    QList<needs::MapNeeds> maps;
    for (const qsizetype i : std::as_const(chosen)) {
        const MapRecord& r = table[i];
        if (r.installed == 1) {
            maps += needs::ofInstalled(fs::resolve(s.state.layout.maps), r, places);   // read where the game has them
            continue;
        }
        QString listError;
        // The archive is read at its folder joined to its file name. A failure to list it is told
        // here, apart from the errors a map carries.
        maps += needs::ofArchive(s.archives, r.folder + r.archive_name, places, &listError);
        if (!listError.isEmpty()) {
            printErr(QStringLiteral("error: %1: %2").arg(r.archive_name, listError));
            ok = false;
        }
    }
    // Map errors are all told before any output. A map with an error is left out of the plain
    // listing but is kept in the JSON.
    for (const needs::MapNeeds& m : std::as_const(maps)) {
        if (m.error.isEmpty()) continue;
        printErr(QStringLiteral("error: %1: %2").arg(m.archive, m.error));
        ok = false;
    }
    if (a.has(QStringLiteral("--json"))) {
        printOut(QString::fromUtf8(QJsonDocument(needs::toJson(maps)).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        for (const needs::MapNeeds& m : std::as_const(maps)) {
            if (!m.error.isEmpty()) continue;
            printOut(QStringLiteral("%1 (%2) needs %3 package(s)").arg(m.map, m.archive).arg(m.needs.size()));
            // Names are padded to the longest plus two so the places line up: packages "Foo" and
            // "BarBaz" give width 6, and each name is padded to 8.
            qsizetype width = 0;
            for (const needs::Need& n : m.needs) width = std::max(width, n.package.size());
            for (const needs::Need& n : m.needs)
                printOut(QStringLiteral("  ") + n.package.leftJustified(width + 2) +
                         (n.where == needs::Missing ? QStringLiteral("MISSING") : n.where));
        }
    }
    // Failed when any archive or map told an error, even if others were listed.
    return ok ? Exit::Ok : Exit::Failed;
}

// needs takes at least one name; an empty string means no problem.
QString someNames(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QStringLiteral("a name is missing") : QString();
}

}  // namespace

// The folder is held for the whole run, the map database is brought up to date before run, and
// operands are named as Takes::InstalledOrSaved.
Command needsCommand() {
    return {QStringLiteral("needs"), QStringLiteral("NAME... [--json]"),
            QStringLiteral("show the packages maps need and where each is"),
            QStringLiteral("NAME is an installed map (CTF-Foo or CTF-Foo.zip), read where the game has it, or a saved\n"
                           "archive of the map database, read out of the archive. Each package a map needs is in the\n"
                           "game, in the map's own archive, in another installed map (installed:ARCHIVE), in the\n"
                           "download cache, or missing: then the game will not load the map.\n"
                           "JSON: {\"maps\": [{\"archive\", \"map\", \"needs\": [{\"package\", \"where\"}], \"error\"?}]}."),
            {QStringLiteral("--json")}, Needs::MapDatabase, someNames, run, Folder::Held, Takes::InstalledOrSaved};
}

}  // namespace cli
