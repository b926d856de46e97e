/*
 * Shows what maps say of themselves and writes their screenshots. run resolves the names given
 * against installed maps and saved archives, and gathers from the package index the maps each
 * chosen archive holds. With --screenshot it writes PNG files, then prints either one JSON
 * document or an indented text block per map. A failing map database load ends it at once. Errors
 * for single maps are printed and remembered, so the other maps are still shown and the exit
 * becomes Failed. infoCommand bundles the synopsis, help, options, operand check and run into the
 * command table's entry.
 */
#include "cli/infocommand.h"

#include "cli/names.h"
#include "cli/needscommand.h"
#include "cli/output.h"
#include "packages/packageindex.h"
#include "packages/pngfile.h"
#include "packages/texture.h"
#include "platform/fs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// Null when neither bound is positive; otherwise both are given, even if one of them is zero or
// less.
QJsonValue playersJson(const packageindex::Map& m) {
    if (m.playersMin <= 0 && m.playersMax <= 0) return QJsonValue::Null;
    return QJsonObject{{QStringLiteral("min"), m.playersMin}, {QStringLiteral("max"), m.playersMax}};
}

// A range such as 2-8, or a single number when both bounds match (min 4, max 4 gives "4"). Empty
// when neither is positive, so the text line is skipped.
QString playersText(const packageindex::Map& m) {
    if (m.playersMin <= 0 && m.playersMax <= 0) return {};
    return m.playersMin == m.playersMax ? QString::number(m.playersMin)
                                        : QStringLiteral("%1-%2").arg(m.playersMin).arg(m.playersMax);
}

// Writes the map's screenshot as a PNG at path; why not, or "".
QString writeScreenshot(const packageindex::Index& index, const packageindex::Map& m, const QString& path) {
    // A null mip means either the index could not return a screenshot the map has, or the map has
    // none. The map's own screenshot error is appended only in the second case.
    const texture::Mip mip = index.screenshot(m);
    if (mip.isNull()) return m.hasScreenshot() ? QStringLiteral("its screenshot could not be read back from the package index")
                                               : QStringLiteral("it has no screenshot") +
                                                     (m.screenshotError.isEmpty() ? QString() : QStringLiteral(" (") + m.screenshotError + u')');
    // Decoded to RGBA, encoded as PNG, then written atomically; each stage's message is returned
    // as it is, and empty PNG bytes count as failure.
    QByteArray rgba;
    if (QString e = texture::decode(mip, rgba); !e.isEmpty()) return e;
    QString error;
    const QByteArray bytes = png::encode(mip.width, mip.height, rgba, &error);
    if (bytes.isEmpty()) return error;
    if (!fs::writeFileAtomic(path, bytes, &error)) return error;
    return {};
}

Exit run(Session& s, const QStringList& operands, const Arguments& a) {
    QList<MapRecord> table;
    QString error;
    if (!s.maps.load(table, &error)) {
        s.dialogs.error(error);
        return Exit::Failed;
    }
    // Named as needs takes names: an installed map, a saved archive, or a map one of them holds.
    QStringList archives;
    // resolve prints its own errors; a failure there ends the run before the index is read.
    if (!resolve(operands, vocabularyOf(Takes::InstalledOrSaved, Collection{table, {}}), archives)) return Exit::Failed;
    // Several names can resolve to one archive; chosen keeps each record index once, in the order
    // named, and skips archives recordOf does not find.
    QList<qsizetype> chosen;
    for (const QString& archive : std::as_const(archives))
        if (const qsizetype i = recordOf(table, archive); i >= 0 && !chosen.contains(i)) chosen << i;
    bool ok = true;

    // Loaded once and shared by every chosen record.
    packageindex::Index index(s.state.programFolder);
    index.load();
    QList<packageindex::Found> found;
    for (const qsizetype i : std::as_const(chosen)) {
        const QList<packageindex::Found> maps = packageindex::mapsOf(s.state, table[i], index);
        // A record with no readable map is reported but does not stop the others.
        if (maps.isEmpty()) {
            printErr(QStringLiteral("error: %1: no map of it could be read").arg(table[i].archive_name));
            ok = false;
        }
        found += maps;
    }

    // --screenshot FILE: one map's picture; of several, FILE is a folder holding MAP.png for each.
    const QString target = a.value(QStringLiteral("--screenshot"));
    if (!target.isEmpty()) {
        // With one map found, target is the file itself; with two or more it is a folder, made
        // first, holding MAP.png for each. With none found nothing is written.
        const bool folder = found.size() > 1;
        if (folder && !fs::makeFolders(target)) {
            printErr(QStringLiteral("error: cannot make the folder %1").arg(target));
            return Exit::Failed;
        }
        for (const packageindex::Found& f : std::as_const(found)) {
            const QString name = f.map->name() + QStringLiteral(".png");
            // Checked only in the folder case, where the name becomes part of a path under target.
            if (folder && !fs::isPlainName(name)) {   // a map's name comes from its archive
                printErr(QStringLiteral("error: %1: the map's name %2 cannot be a file name").arg(f.archive, f.map->name()));
                ok = false;
                continue;
            }
            const QString path = folder ? target + fs::sep() + name : target;
            if (QString e = writeScreenshot(index, *f.map, path); !e.isEmpty()) {
                printErr(QStringLiteral("error: %1 (%2): %3").arg(f.map->name(), f.archive, e));
                ok = false;
            }
        }
    }

    // JSON returns here, after any screenshots were written. Maps with errors still appear,
    // carrying an error key.
    if (a.has(QStringLiteral("--json"))) {
        QJsonArray maps;
        for (const packageindex::Found& f : std::as_const(found)) {
            const packageindex::Map& m = *f.map;
            QJsonObject entry{{QStringLiteral("archive"), f.archive},
                              {QStringLiteral("map"), m.name()},
                              {QStringLiteral("title"), m.title},
                              {QStringLiteral("author"), m.author},
                              {QStringLiteral("description"), m.description},
                              {QStringLiteral("players"), playersJson(m)},
                              {QStringLiteral("gametype"), packageindex::gametype(s.loaded.filterString, m)},
                              {QStringLiteral("screenshot"),
                               m.hasScreenshot() ? QJsonValue(QJsonObject{{QStringLiteral("width"), m.shotWidth},
                                                                          {QStringLiteral("height"), m.shotHeight}})
                                                 : QJsonValue(QJsonValue::Null)}};
            if (!m.error.isEmpty()) entry.insert(QStringLiteral("error"), m.error);
            maps.append(entry);
        }
        // Trimmed of its trailing newline and printed alone on standard output.
        printOut(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("maps"), maps}})
                                       .toJson(QJsonDocument::Indented))
                     .trimmed());
        return ok ? Exit::Ok : Exit::Failed;
    }
    for (const packageindex::Found& f : std::as_const(found)) {
        const packageindex::Map& m = *f.map;
        printOut(QStringLiteral("%1 (%2)").arg(m.name(), f.archive));
        // A map with an error prints its heading on standard output, its error on standard error,
        // and none of its details.
        if (!m.error.isEmpty()) {
            printErr(QStringLiteral("error: %1 (%2): %3").arg(m.name(), f.archive, m.error));
            ok = false;
            continue;
        }
        // Empty values print nothing. The label with its colon is padded to 12 columns, so
        // "Title:" gets 6 spaces, then the separating space.
        const auto line = [](const QString& label, const QString& value) {
            if (!value.isEmpty()) printOut(QStringLiteral("  %1 %2").arg(label + u':', -12).arg(value));
        };
        line(QStringLiteral("Title"), m.title);
        line(QStringLiteral("Author"), m.author);
        line(QStringLiteral("Players"), playersText(m));
        line(QStringLiteral("Game type"), packageindex::gametype(s.loaded.filterString, m));
        line(QStringLiteral("Screenshot"), m.hasScreenshot() ? QStringLiteral("%1 x %2").arg(m.shotWidth).arg(m.shotHeight)
                                                             : QStringLiteral("none"));
        // Every line of the description after the first gets the same two-space indent.
        if (!m.description.isEmpty()) printOut(QStringLiteral("  ") + QString(m.description).replace(u'\n', QStringLiteral("\n  ")));
    }
    return ok ? Exit::Ok : Exit::Failed;
}

// The operand check for the command table: an empty message when at least one name is given.
QString someNames(const QStringList& o, const Arguments&) {
    return o.isEmpty() ? QStringLiteral("a name is missing") : QString();
}

}  // namespace

// The help text's JSON outline lists the same keys run writes, the error key being the optional
// one.
Command infoCommand() {
    return {QStringLiteral("info"), QStringLiteral("NAME... [--json] [--screenshot FILE.png]"),
            QStringLiteral("show a map's title, author, players and screenshot"),
            QStringLiteral("NAME is an installed map (CTF-Foo or CTF-Foo.zip), a saved archive of the map database, or a\n"
                           "map one of them holds.\n"
                           "What each of its maps says of itself: title, author, players, game type, description, and\n"
                           "the size of its screenshot, as the map database update read them into the package index.\n"
                           "--screenshot FILE.png writes the screenshot as a PNG; for several maps FILE is a folder\n"
                           "that gets MAP.png for each.\n"
                           "JSON: {\"version\": 1, \"maps\": [{\"archive\", \"map\", \"title\", \"author\", \"description\",\n"
                           "\"players\": {\"min\", \"max\"}|null, \"gametype\", \"screenshot\": {\"width\", \"height\"}|null,\n"
                           "\"error\"?}]}."),
            {QStringLiteral("--json"), QStringLiteral("--screenshot")}, Needs::MapDatabase, someNames, run, Folder::Held,
            Takes::InstalledOrSaved};
}

}  // namespace cli
