// Asked for help or its version in a terminal, the program answers and ends: no window, and nothing
// written into the folder it was started in.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersAndTouchesNothing_data();
    void answersAndTouchesNothing();
};

void TestCommandLine::answersAndTouchesNothing_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("answer");
    QTest::newRow("--help") << "--help" << "Usage: tarrow";
    QTest::newRow("-h") << "-h" << "Usage: tarrow";
    QTest::newRow("--version") << "--version" << "Tarrow " TARROW_VERSION "\n";
    QTest::newRow("-v") << "-v" << "Tarrow " TARROW_VERSION "\n";
}

void TestCommandLine::answersAndTouchesNothing() {
    QFETCH(QString, option);
    QFETCH(QString, answer);
    QTemporaryDir folder;
    QProcess program;
    program.setWorkingDirectory(folder.path());
    // No display at all: the answer must come without one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TARROW_PROGRAM), {option});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(QString::fromLocal8Bit(program.readAllStandardOutput()).contains(answer), qPrintable(answer));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
