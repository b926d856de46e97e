// The redirect folder when a run is killed: at every step that changes the disk, what the folder holds is
// the old .uz2 or the new one of each package, never a torn one, and the next run ends where an unbroken
// run would have, taking the files the killed run wrote as its own. And a manifest that would lead a
// removal out of the folder is refused.
#include "redirect/redirect.h"
#include "platform/fs.h"
#include "support/game_fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray text(int size, int seed) {
    QByteArray b;
    for (int i = seed; b.size() < size; ++i) b += "Actor" + QByteArray::number(i % 911) + " Brush Zone ";
    b.truncate(size);
    return b;
}

MapRecord installed(const QString& archive, const QStringList& files) {
    MapRecord r;
    r.archive_name = archive;
    r.installed = 1;
    r.files = files;
    r.file_count = int(files.size());
    return r;
}

redirect::Request into(const QString& folder) {
    redirect::Request r;
    r.folder = folder;
    return r;
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

class TestRedirect : public QObject {
    Q_OBJECT

private slots:
    void killedAtEveryStep() {
        QTemporaryDir tmp;
        const GameFixture g = makeGameFixture(tmp.path());
        AppState state;
        QVERIFY(loadState(g, state));
        const QString dir = tmp.filePath("redirect");
        const auto game = [&](const QString& rel) { return g.gameFolder + "/" + rel; };
        const QByteArray oldA = text(70000, 1), newA = text(75000, 2), b = text(50000, 3), c = text(90000, 4);

        // Before: A and B written. The run to kill: A changed, B's map gone, C's map new.
        const QList<MapRecord> before{installed("A.zip", {"A.utx"}), installed("B.zip", {"B.utx"})};
        const QList<MapRecord> after{installed("A.zip", {"A.utx"}), installed("C.zip", {"C.ut2"})};
        const auto reset = [&] {
            QDir(dir).removeRecursively();
            QVERIFY(writeBytes(game("Textures/A.utx"), oldA) && writeBytes(game("Textures/B.utx"), b) &&
                    writeBytes(game("Maps/C.ut2"), c));
            QVERIFY(redirect::run(state.layout, before, into(dir)).whole());
            QVERIFY(writeBytes(dir + "/Stranger.utx.uz2", "not ours"));
            QVERIFY(writeBytes(game("Textures/A.utx"), newA));
        };
        const auto inflated = [&](const QString& file) {
            QByteArray out;
            QString error;
            if (!uz2::decode(readBytes(dir + "/" + file), out, &error)) return QByteArray("torn: ") + error.toUtf8();
            return out;
        };
        for (int step = 1;; ++step) {
            reset();
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                fs::faults::killAfterStep(step);
                redirect::run(state.layout, after, into(dir));
                ::_exit(0);
            }
            int status = 0;
            QCOMPARE(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            const bool killed = WEXITSTATUS(status) == 9;
            // Whatever the moment: each .uz2 there is whole, the old one or the new one.
            const QByteArray a = inflated("A.utx.uz2");
            QVERIFY2(a == oldA || a == newA, a.left(80).constData());
            if (QFile::exists(dir + "/B.utx.uz2")) QVERIFY(inflated("B.utx.uz2") == b);
            if (QFile::exists(dir + "/C.ut2.uz2")) QVERIFY(inflated("C.ut2.uz2") == c);
            QCOMPARE(readBytes(dir + "/Stranger.utx.uz2"), QByteArray("not ours"));

            // The next run ends where an unbroken one would have.
            const redirect::Report next = redirect::run(state.layout, after, into(dir));
            QVERIFY2(next.whole(), qPrintable(QStringLiteral("killed after step %1: %2").arg(step).arg(next.error)));
            QCOMPARE(filesIn(dir), QStringList({".tarrow-redirect", "A.utx.uz2", "C.ut2.uz2", "Stranger.utx.uz2"}));
            QVERIFY(inflated("A.utx.uz2") == newA);
            QVERIFY(inflated("C.ut2.uz2") == c);
            if (!killed) {   // the run got through every step: the manifest, removal, sync and manifest again
                QVERIFY2(step > 4, qPrintable(QString::number(step)));
                break;
            }
            QVERIFY(step < 50);
        }
    }

    // A manifest naming a file outside the folder is damaged: the run stops and removes nothing.
    void manifestCannotLeadOutside() {
        QTemporaryDir tmp;
        const GameFixture g = makeGameFixture(tmp.path());
        AppState state;
        QVERIFY(loadState(g, state));
        QVERIFY(writeBytes(tmp.filePath("victim.uz2"), "keep me"));
        QVERIFY(writeBytes(tmp.filePath("redirect/.tarrow-redirect"),
                           R"({"version": 1, "files": [{"file": "../victim.uz2", "source": "X.utx", "state": "written"}]})"));
        const redirect::Report r = redirect::run(state.layout, {}, into(tmp.filePath("redirect")));
        QVERIFY2(r.error.contains("is damaged"), qPrintable(r.error));
        QCOMPARE(readBytes(tmp.filePath("victim.uz2")), QByteArray("keep me"));
    }
};

QTEST_GUILESS_MAIN(TestRedirect)
#include "tst_redirect.moc"
