/*
 * Runs the redirect command: it loads the map table, hands the folder and flags to redirect::run
 * while the terminal bar counts files, then prints the report as JSON or as lines and turns it
 * into an exit status. oneFolder is the command's check of operands and the level flag, and run
 * relies on it, since it takes operands.first() and calls toInt on the level without further
 * checks. redirectCommand bundles the usage, help text, flag list, check and run into one table
 * entry.
 */
#include "cli/redirectcommand.h"

#include "cli/output.h"
#include "redirect/redirect.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

// One spelling of the flag, shared by the flag list, the check and run, so the three cannot drift
// apart.
const QString kLevel = QStringLiteral("--level");

// Sizes below zero become JSON null, not -1; for example sourceSize -1 gives "size": null. Paths
// go out with forward slashes, so the document reads the same on every platform.
QJsonObject jsonOf(const redirect::Report& report, const QString& folder, int level, bool dryRun) {
    QJsonArray files;
    for (const redirect::Item& i : report.items) {
        QJsonObject o{{QStringLiteral("file"), i.file},
                      {QStringLiteral("source"), QDir::fromNativeSeparators(i.source)},
                      {QStringLiteral("action"), redirect::actionName(i.action)},
                      {QStringLiteral("size"), i.sourceSize >= 0 ? QJsonValue(double(i.sourceSize)) : QJsonValue()},
                      {QStringLiteral("uz2Size"), i.uz2Size >= 0 ? QJsonValue(double(i.uz2Size)) : QJsonValue()}};
        // The key is left out when the item has no error, matching the optional "error"? in the
        // help text.
        if (!i.error.isEmpty()) o.insert(QStringLiteral("error"), i.error);
        files.append(o);
    }
    QJsonObject counts;
    // All seven actions are listed even when their count is zero, so a reader of the JSON always
    // finds every key in "counts".
    for (const redirect::Action a : {redirect::Action::Write, redirect::Action::Keep, redirect::Action::Remove,
                                     redirect::Action::SkipLarger, redirect::Action::Missing, redirect::Action::Taken,
                                     redirect::Action::Failed})
        counts.insert(redirect::actionName(a), report.count(a));
    QJsonObject root{{QStringLiteral("folder"), QDir::fromNativeSeparators(folder)},
                     {QStringLiteral("level"), level},
                     {QStringLiteral("dryRun"), dryRun},
                     {QStringLiteral("files"), files},
                     {QStringLiteral("counts"), counts}};
    // A report-wide error is added only when there is one; item errors stay on their items.
    if (!report.error.isEmpty()) root.insert(QStringLiteral("error"), report.error);
    return root;
}

// Prints one line per item, then a summary. Writes and removals go through printInfo, which the
// message code notes --quiet drops. Items not smaller go to standard output, failures to standard
// error, and kept items print nothing.
void printLines(const redirect::Report& report, const QString& folder, bool dryRun) {
    const QString would = dryRun ? QStringLiteral("would ") : QString();
    for (const redirect::Item& i : report.items) {
        switch (i.action) {
        case redirect::Action::Write:
            // A dry run has compressed nothing, so only the package size is known. A real write
            // shows both sizes, for example "wrote DM-Foo.ut2 (1000 -> 400 bytes)".
            printInfo(dryRun ? QStringLiteral("would write %1 (%2 bytes)").arg(i.file).arg(i.sourceSize)
                             : QStringLiteral("wrote %1 (%2 -> %3 bytes)").arg(i.file).arg(i.sourceSize).arg(i.uz2Size));
            break;
        case redirect::Action::Remove:
            printInfo(QStringLiteral("%1remove %2 (no installed map brings %3 any more)")
                          .arg(dryRun ? would : QString(), i.file, QFileInfo(i.source).fileName()));
            break;
        case redirect::Action::SkipLarger:
            // A uz2Size of zero or more means a compressed size was measured and found not
            // smaller. A negative size means none was measured, and the file is only named as left
            // out.
            printOut(i.uz2Size >= 0
                         ? QStringLiteral("not smaller: %1 would be %2 bytes for a package of %3; not written (older "
                                          "clients fail on such files)").arg(i.file).arg(i.uz2Size).arg(i.sourceSize)
                         : QStringLiteral("not smaller: %1 is left out, as before (older clients fail on .uz2 files "
                                          "larger than their package)").arg(i.file));
            break;
        // The three failing actions share one error line carrying the item's own error text.
        case redirect::Action::Missing:
        case redirect::Action::Taken:
        case redirect::Action::Failed:
            printErr(QStringLiteral("error: %1: %2").arg(i.file, i.error));
            break;
        // Kept items appear only in the summary count.
        case redirect::Action::Keep:
            break;
        }
    }
    // Missing, taken and failed items are not in the summary; they were already printed as error
    // lines. Example: "C:\redir: 3 written, 10 kept, 1 removed, 0 not smaller".
    printOut(QStringLiteral("%1: %2 %3, %4 kept, %5 %6, %7 not smaller")
                 .arg(QDir::toNativeSeparators(folder))
                 .arg(report.count(redirect::Action::Write))
                 .arg(dryRun ? QStringLiteral("to write") : QStringLiteral("written"))
                 .arg(report.count(redirect::Action::Keep))
                 .arg(report.count(redirect::Action::Remove))
                 .arg(dryRun ? QStringLiteral("to remove") : QStringLiteral("removed"))
                 .arg(report.count(redirect::Action::SkipLarger)));
}

// When the map table cannot be loaded, the command fails before the folder is looked at.
Exit run(Session& s, const QStringList& operands, const Arguments& a) {
    QList<MapRecord> table;
    QString error;
    if (!s.maps.load(table, &error)) {
        s.dialogs.error(error);
        return Exit::Failed;
    }
    redirect::Request request;
    // A relative DIR is made absolute and cleaned, so the report and hint name the folder in full.
    request.folder = QDir::cleanPath(QFileInfo(operands.first()).absoluteFilePath());
    request.dryRun = a.has(QStringLiteral("--dry-run"));
    // Without --level, the Request's own default level stays in place.
    if (a.has(kLevel)) request.level = a.value(kLevel).toInt();
    // The callback keeps a reference to s; this is sound only because redirect::run returns before
    // s goes away.
    request.progress = [&s](int done, int total, const QString& file) { s.progress.showCount(done, total, file); };
    const redirect::Report report = redirect::run(s.state.layout, table, request);
    // The bar is erased before any report line, so no line is printed over it.
    s.progress.clear();

    // In JSON mode no item lines are printed; the document is trimmed of its trailing newline. A
    // report-wide error is also repeated on standard error.
    if (a.has(QStringLiteral("--json"))) {
        printOut(QString::fromUtf8(QJsonDocument(jsonOf(report, request.folder, request.level, request.dryRun))
                                       .toJson(QJsonDocument::Indented))
                     .trimmed());
        if (!report.error.isEmpty()) printErr(QStringLiteral("error: ") + report.error);
        return report.whole() ? Exit::Ok : Exit::Failed;
    }
    // With a report-wide error, the items are still listed before the error, the hint is skipped,
    // and the exit is Failed whatever whole() says.
    if (!report.error.isEmpty()) {
        printLines(report, request.folder, request.dryRun);
        printErr(QStringLiteral("error: ") + report.error);
        return Exit::Failed;
    }
    printLines(report, request.folder, request.dryRun);
    // The hint is printed only when the run had no report-wide error.
    printInfo(QStringLiteral("hint: publish %1 on a web server and name it in the server's ini, section "
                             "[IpDrv.HTTPDownload]:\n  RedirectToURL=http://your.host/path/")
                  .arg(QDir::toNativeSeparators(request.folder)));
    // whole() decides the status; the help text ties exit 1 to failed, missing or taken packages.
    return report.whole() ? Exit::Ok : Exit::Failed;
}

// Returns an empty string when the usage is right, otherwise the message to show. The level must
// parse as an integer from 1 to 9, so "abc", "0" and "12" are all refused.
QString oneFolder(const QStringList& o, const Arguments& a) {
    if (o.size() != 1) return o.isEmpty() ? QStringLiteral("the folder DIR is missing") : QStringLiteral("one folder only");
    if (a.has(kLevel)) {
        bool number = false;
        const int level = a.value(kLevel).toInt(&number);
        if (!number || level < 1 || level > 9) return QStringLiteral("--level takes 1 to 9");
    }
    return {};
}

}  // namespace

// The flag list holds exactly the three flags that run and oneFolder test with a.has.
Command redirectCommand() {
    return {QStringLiteral("redirect"), QStringLiteral("DIR [--dry-run] [--json] [--level N]"),
            QStringLiteral("keep a redirect server's folder of .uz2 packages up to date"),
            QStringLiteral(
                "Makes DIR hold exactly one FILE.uz2 for every package the installed maps brought (.ut2, .utx,\n"
                "textures, sounds, meshes, animations, music, Karma data, .u), named as the file is spelled in\n"
                "the game; never .int or help files, never a stock file no installed map brought. Written with\n"
                "Tarrow's own engine (zlib, --level 1-9, default 9) on several threads; no UCC needed.\n"
                "Each run compresses only what is new or changed and removes the .uz2 of a package no\n"
                "installed map brings any more; its manifest DIR/.tarrow-redirect says which files it wrote,\n"
                "and a file of DIR it did not write is never touched (it is named: taken). Each .uz2 is read\n"
                "back and checked against its package before it takes its name. A .uz2 that would not be\n"
                "smaller than its package is not written (older clients fail on such files) and is named.\n"
                "--dry-run says what would be written and removed and changes nothing.\n"
                "JSON: {\"folder\", \"level\", \"dryRun\", \"files\": [{\"file\", \"source\", \"action\", \"size\",\n"
                "\"uz2Size\", \"error\"?}], \"counts\"}; action: write, keep, remove, skip-larger, missing, taken,\n"
                "failed. Exit 1 when a package failed, is missing from the game, or its name is taken."),
            {QStringLiteral("--dry-run"), QStringLiteral("--json"), kLevel},
            Needs::MapDatabase,
            oneFolder,
            run,
            Folder::Held,
            Takes::Files};
}

}  // namespace cli
