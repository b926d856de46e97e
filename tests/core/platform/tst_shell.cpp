// Starting outside programs and waiting for them: arguments arrive exactly as given, the exit code and
// crashes are reported, a program that cannot start says why, and the wait turns the event loop (it blocks
// in it) instead of polling, ending early when the application quits.

#include "platform/shell.h"
#include "support/gametools_fixture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#ifndef Q_OS_WIN
#include <signal.h>
#endif

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void argumentsArriveWhole_data();
    void argumentsArriveWhole();
    void exitCodeReported_data();
    void exitCodeReported();
    void crashReported();
    void missingProgramOrFolderFails();
    void waitTurnsTheEventLoop();
    void quittingEndsTheWait_data();
    void quittingEndsTheWait();
    void documentOpensWithItsProgram();

private:
    // Each test function has a folder of its own: a stand-in a test left running can never write into the
    // record of the next.
    std::unique_ptr<QTemporaryDir> dir_;
    QString record_;
    qint64 leftRunning_ = 0;   // a stand-in a test let run on, ended in cleanup()
};

void TestShell::init() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in programs are shell scripts");
#endif
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    record_ = dir_->path() + "/record.txt";
}

#ifndef Q_OS_WIN
// Whether the process is gone (or only waits to be reaped).
static bool ended(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}
#endif

void TestShell::cleanup() {
    // A test that let its stand-in run on ends it (and the stand-in its own child) before the next starts.
#ifndef Q_OS_WIN
    if (leftRunning_ > 0) {
        ::kill(pid_t(leftRunning_), SIGTERM);
        QVERIFY(QTest::qWaitFor([this] { return ended(leftRunning_); }, 5000));
        leftRunning_ = 0;
    }
#endif
    dir_.reset();
}

void TestShell::argumentsArriveWhole_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList{"compress", "/games/Maps/CTF-Foo.ut2"};
    QTest::newRow("spaces and quotes")
        << QStringList{"compress", R"(/my maps/"Best" map's/DM-A b.ut2)", "two  spaces", "$HOME", "*.ut2"};
    QTest::newRow("empty argument") << QStringList{"", "x;y|z"};
}

void TestShell::argumentsArriveWhole() {
    QFETCH(QStringList, arguments);
    const QString program = dir_->path() + "/prog dir/tool";
    const QString work = dir_->path() + "/work 'folder'";
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeStandIn(program, record_));

    const shell::Result r = shell::run(program, arguments, work);
    QVERIFY2(r.started, qPrintable(r.error));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.crashed);
    QVERIFY(!r.interrupted);
    const QList<StandInCall> calls = readCalls(record_);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].arguments, arguments);
    QCOMPARE(QFileInfo(calls[0].workingFolder).canonicalFilePath(), QFileInfo(work).canonicalFilePath());
}

void TestShell::exitCodeReported_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("259") << 259 % 256;   // the old "still running" code is an ordinary end here
    QTest::newRow("255") << 255;
}

void TestShell::exitCodeReported() {
    QFETCH(int, code);
    const QString program = dir_->path() + "/tool";
    QVERIFY(writeStandIn(program, record_, StandInOptions::exitingWith(code)));
    const shell::Result r = shell::run(program, {}, {});
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, code);
    QVERIFY(!r.crashed);
}

void TestShell::crashReported() {
    const QString program = dir_->path() + "/tool";
    QVERIFY(writeStandIn(program, record_, StandInOptions::running("  kill -SEGV $$")));
    const shell::Result r = shell::run(program, {}, {});
    QVERIFY(r.started);
    QVERIFY(r.crashed);
}

void TestShell::missingProgramOrFolderFails() {
    shell::Result r = shell::run(dir_->path() + "/no such tool", {"x"}, {});
    QVERIFY(!r.started);
    QVERIFY(!r.error.isEmpty());

    const QString program = dir_->path() + "/tool";
    QVERIFY(writeStandIn(program, record_));
    r = shell::run(program, {}, dir_->path() + "/missing folder");
    QVERIFY(!r.started);
    QVERIFY(r.error.contains("missing folder"));
    QVERIFY(readCalls(record_).isEmpty());

    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);   // not executable
    r = shell::run(program, {}, {});
    QVERIFY(!r.started);
}

// While the program runs, timers fire (so windows repaint) and the loop blocks waiting for events rather
// than spinning.
void TestShell::waitTurnsTheEventLoop() {
    const QString program = dir_->path() + "/tool";
    QVERIFY(writeStandIn(program, record_, StandInOptions::running("  sleep 0.4")));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    int blocks = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto c = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] { ++blocks; });

    const shell::Result r = shell::run(program, {}, {});
    QObject::disconnect(c);
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
    QVERIFY(blocks >= 1);
}

void TestShell::quittingEndsTheWait_data() {
    QTest::addColumn<bool>("exitCalled");
    QTest::newRow("about to quit") << false;
    // Closing the last window or Quit leaves every running event loop, the wait's own included.
    QTest::newRow("application exit") << true;
}

void TestShell::quittingEndsTheWait() {
    QFETCH(bool, exitCalled);
    const QString program = dir_->path() + "/tool";
    // The stand-in notes its process id, and on SIGTERM ends the sleep it waits for, so cleanup() can
    // end both.
    const QString pidFile = dir_->path() + "/pid";
    QVERIFY(writeStandIn(program, record_,
                         StandInOptions::running("  trap 'kill $child 2>/dev/null; exit 0' TERM\n"
                                                 "  sleep 1 & child=$!\n"
                                                 "  echo $$ > '" + pidFile + "'\n"
                                                 "  wait $child; printf 'late\\n'")));
    QCoreApplication* app = QCoreApplication::instance();
    QTimer::singleShot(100, app, [app, exitCalled] {
        if (exitCalled) QCoreApplication::exit(0);
        else QMetaObject::invokeMethod(app, "aboutToQuit");
    });
    const shell::Result r = shell::run(program, {}, {});
    if (exitCalled) {
        // This test has no application loop to take the exit request: run one that ends at once, which
        // clears it for the tests that follow.
        QTimer::singleShot(0, app, &QCoreApplication::quit);
        QCoreApplication::exec();
    }
    QVERIFY(r.interrupted);
    QVERIFY(r.started);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(pidFile).size() > 0; }, 5000));
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    leftRunning_ = pid.readAll().trimmed().toLongLong();
    QVERIFY(leftRunning_ > 0);
    // The program was left running on its own: it has not got to its end yet.
    const QList<StandInCall> calls = readCalls(record_);
    QVERIFY(calls.isEmpty() || !calls[0].extra.contains("late"));
}

void TestShell::documentOpensWithItsProgram() {
#ifdef Q_OS_MACOS
    QSKIP("opened with open -W");
#endif
    const QString bin = dir_->path() + "/bin";
    QVERIFY(writeStandIn(bin + "/xdg-open", record_, StandInOptions::exitingWith(4)));
    const QString doc = dir_->path() + "/read me \"now\".txt";
    QFile f(doc);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    PathGuard path(bin);
    shell::Result r = shell::openDocument(doc);
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, 4);
    const QList<StandInCall> calls = readCalls(record_);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].arguments, QStringList{doc});

    r = shell::openDocument(dir_->path() + "/gone.txt");
    QVERIFY(!r.started);
    QVERIFY(r.error.contains("gone.txt"));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
