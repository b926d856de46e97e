// What --dry-run says an install or uninstall will do is what the run then does, file by file: the plan
// is computed once, and the run carries out that plan.
#include "support/cli_runner.h"
#include "support/game_fixture.h"
#include "support/package_writer.h"
#include "support/zip_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Paths compared as the game compares them: ignoring letter case.
QSet<QString> folded(const QStringList& paths) {
    QSet<QString> out;
    for (const QString& p : paths) out.insert(p.toCaseFolded());
    return out;
}

// For each path the plan names, the first (or the last) thing it does to it, over the steps in order: an
// install's first act tells whether a file comes or changes, an uninstall's last whether it goes.
QHash<QString, QString> actionsOf(const QJsonObject& plan, bool last = false) {
    QHash<QString, QString> out;
    for (const QJsonValue& step : plan.value("plan").toArray()) {
        if (step.toObject().contains("skipped")) continue;
        for (const QJsonValue& a : step.toObject().value("actions").toArray()) {
            const QString path = a.toObject().value("path").toString().toCaseFolded();
            if (last || !out.contains(path)) out.insert(path, a.toObject().value("action").toString());
        }
    }
    return out;
}

QStringList withAction(const QHash<QString, QString>& actions, const QStringList& kinds) {
    QStringList out;
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        if (kinds.contains(*it)) out << it.key();
    return out;
}

// What changed in the game between two snapshots: files that came, files whose bytes changed, files that went.
struct Change {
    QStringList came, changed, went;
};

Change changeOf(const Snapshot& before, const Snapshot& after) {
    Change c;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key())) c.came << it.key();
        else if (before.value(it.key()) != *it) c.changed << it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) c.went << it.key();
    return c;
}

}  // namespace

class TestPlan : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    GameFixture g_;
    CliRunner cli;
    QString game(const QString& rel) const { return g_.gameFolder + "/" + rel; }
    QString saved(const QString& name) const { return g_.savedMaps + "/" + name; }

    // A collection with what makes plans interesting: two maps sharing a texture, a stock texture and a
    // stock readme replaced, a merged list, a map needing a package another archive of the batch brings,
    // and a file no game folder takes.
    void collection() {
        QVERIFY(writeBytes(game("System/Core.u"), "core") && writeBytes(game("System/Engine.u"), "engine"));
        QVERIFY(writeBytes(game("Textures/StockTex.utx"), "stock texture"));
        QVERIFY(writeBytes(game("Help/ReadMe.txt"), "the game's readme"));
        QVERIFY(writeBytes(game("System/XMaps.int"), "[Stock]\r\n"));
        QVERIFY(makeZip(saved("DM-Alpha.zip"), {{"Maps/DM-Alpha.ut2", packageBytes(mapNeeding({"SharedTex"}))},
                                                {"Textures/SharedTex.utx", "shared A"},
                                                {"ReadMe.txt", "alpha readme"}}));
        QVERIFY(makeZip(saved("DM-Bravo.zip"), {{"Maps/DM-Bravo.ut2", packageBytes(mapNeeding({"SharedTex", "StockTex"}))},
                                                {"Textures/SharedTex.utx", "shared B"},
                                                {"Textures/StockTex.utx", "bravo's stock texture"},
                                                {"System/XMaps.int", "[DM-Bravo]\r\n"},
                                                {"Docs/notes.doc", "not for the game"}}));
        // Its map needs a package only CTF-Provider brings, installed in the same command after it.
        QVERIFY(makeZip(saved("CTF-Needy.zip"), {{"Maps/CTF-Needy.ut2", packageBytes(mapNeeding({"ProvidedFx"}))}}));
        QVERIFY(makeZip(saved("CTF-Provider.zip"), {{"Maps/CTF-Provider.ut2", packageBytes(mapNeeding({}))},
                                                    {"System/ProvidedFx.u", "effects"}}));
    }

private slots:
    void init() {
        QVERIFY(tmp_.isValid());
        g_ = makeGameFixture(tmp_.path());
        cli = {QStringLiteral(TARROW_CLI), g_.programFolder, tmp_.path()};
    }
    void cleanup() { QVERIFY(QDir(tmp_.path()).removeRecursively() && QDir().mkpath(tmp_.path())); }

    // Install, then uninstall everything: each plan names exactly the files its run places, replaces,
    // merges, removes and gives back, and the game ends as it began.
    void dryRunIsWhatTheRunDoes_data() {
        QTest::addColumn<QStringList>("replace");   // how replacing is answered
        QTest::newRow("replace all") << QStringList{"--replace=all"};
        QTest::newRow("replace nothing") << QStringList{"--replace=no"};
    }
    void dryRunIsWhatTheRunDoes() {
        QFETCH(QStringList, replace);
        collection();
        const QStringList lines{"CTF-Needy", "CTF-Provider", "DM-Alpha", "DM-Bravo"};
        const Snapshot start = snapshot(g_.gameFolder);

        const CliResult dry = cli(replace + QStringList{"install"} + lines + QStringList{"--dry-run", "--json"});
        QCOMPARE(dry.code, 0);
        const QJsonObject plan = QJsonDocument::fromJson(dry.out.toUtf8()).object();
        QCOMPARE(plan.value("version").toInt(), 1);
        QCOMPARE(snapshot(g_.gameFolder), start);

        const CliResult run = cli(replace + QStringList{"install"} + lines);
        const Snapshot installed = snapshot(g_.gameFolder);
        const Change done = changeOf(start, installed);
        const QHash<QString, QString> planned = actionsOf(plan);
        QCOMPARE(folded(done.came), folded(withAction(planned, {"place"})));
        QCOMPARE(folded(done.changed), folded(withAction(planned, {"replace", "merge"})));
        QVERIFY(done.went.isEmpty());
        // The file no game folder takes stays in its archive, as planned.
        QVERIFY(withAction(planned, {"leave"}).contains("notes.doc") == (replace.first() == "--replace=all"));

        // The needs of the whole batch: CTF-Needy's package comes with CTF-Provider, in the same command.
        for (const QJsonValue& step : plan.value("plan").toArray())
            for (const QJsonValue& n : step.toObject().value("needs").toArray())
                if (n.toObject().value("package") == "ProvidedFx")
                    QCOMPARE(n.toObject().value("where").toString(), QString("archive"));
        QVERIFY2(!run.err.contains("will not load"), qPrintable(run.err));
        // Without replacing, the archive that would replace a file is skipped (exit 1) in both.
        QCOMPARE(run.code, replace.first() == "--replace=all" ? 0 : 1);

        const CliResult dryOut = cli({"uninstall", "--all", "--dry-run", "--json"});
        QCOMPARE(dryOut.code, 0);
        const QHash<QString, QString> out = actionsOf(QJsonDocument::fromJson(dryOut.out.toUtf8()).object(), true);
        QCOMPARE(snapshot(g_.gameFolder), installed);
        QCOMPARE(cli({"uninstall", "--all"}).code, 0);
        const Change undone = changeOf(installed, snapshot(g_.gameFolder));
        QCOMPARE(folded(undone.went), folded(withAction(out, {"remove"})));
        QCOMPARE(folded(undone.changed), folded(withAction(out, {"restore"})));
        QVERIFY(undone.came.isEmpty());
        QCOMPARE(snapshot(g_.gameFolder), start);
    }
};

QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
