/*
 * Prints the plans that install and uninstall would carry out, and the archives delete would
 * remove, without changing anything. install and uninstall each get their plan from the install or
 * uninstall code and pass it to show. show prints either indented JSON alone or the plan's lines
 * followed by a note. deleteArchives only looks its archives up in the records it is given.
 */
#include "cli/dryrun.h"

#include "cli/output.h"
#include "database/mapdatabase.h"
#include "install/install.h"
#include "platform/fs.h"
#include "uninstall/uninstall.h"

#include <QJsonDocument>

namespace cli::dryrun {

namespace {

// With json the note is left out, so standard output holds only the document; an empty plan still
// prints the note.
void show(const plan::Plan& p, bool json) {
    if (json) {   // the JSON alone on standard output
        printOut(QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Indented)).trimmed());
        return;
    }
    if (!p.steps.isEmpty()) printOut(p.lines().join(u'\n'));
    printInfo(QStringLiteral("Nothing was changed (--dry-run)."));
}

// The negative width pads what to 8 columns on the left, so "copy" and "delete" line up before
// their paths.
void line(const QString& what, const QString& path) { printOut(QStringLiteral("  %1 %2").arg(what, -8).arg(path)); }

}  // namespace

bool install(Session& s, const QStringList& lines, const QStringList& copies, bool json) {
    // Comes before the load and the planning, so it governs any question either of them raises.
    s.dialogs.answerWithoutAsking();
    QList<MapRecord> table;
    QString error;
    if (!s.maps.load(table, &error)) {
        s.dialogs.error(error);
        return false;
    }
    // The archives from elsewhere are read where they lie: the run copies them in first.
    QStringList selection = lines;
    // Each outside archive becomes a record whose folder is the path minus its bare name, e.g.
    // /tmp/CTF-Foo.zip gives CTF-Foo.zip in /tmp/. It lives only in this local table.
    for (const QString& path : copies) {
        MapRecord r;
        r.archive_name = fs::bareName(path);
        r.folder = path.left(path.size() - r.archive_name.size());
        table << r;
        selection << r.archive_name;
    }
    const install::InstallPlan planned = install::planInstall(s.context(), table, selection);
    // False only when a step was not carried out and its skip reason begins "cannot be read";
    // other skipped steps leave it true.
    bool whole = true;
    for (const plan::Step& step : planned.plan.steps)
        if (!step.carriedOut() && step.skipped.startsWith(QStringLiteral("cannot be read"))) whole = false;
    // The copy lines are text only; the JSON shows just the plan.
    if (!json)
        for (const QString& path : copies) {
            printOut(fs::bareName(path) + u':');
            line(QStringLiteral("copy"), path + QStringLiteral(" into ") + s.state.layout.savedMaps);
        }
    show(planned.plan, json);
    return whole;
}

bool uninstall(Session& s, const QStringList& lines, bool json) {
    uninstall::UninstallPlan planned;
    QString error;
    if (!uninstall::planOnly(s.state, s.maps, lines, planned, &error)) {
        s.dialogs.error(error);
        return false;
    }
    show(planned.plan, json);
    return true;
}

// Names not found in records are passed over without a word; the result is always true.
bool deleteArchives(const QList<MapRecord>& records, const QStringList& archives) {
    for (const QString& name : archives) {
        const qsizetype index = MapDatabase::find(records, name);
        if (index >= 0) line(QStringLiteral("delete"), records.at(index).folder + name);
    }
    printInfo(QStringLiteral("Nothing was changed (--dry-run)."));
    return true;
}

}  // namespace cli::dryrun
