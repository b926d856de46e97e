// Asked for help or its version in a terminal, the program answers and ends: no window, and nothing
// written into the folder it was started in. Started without a display, it says so in one line.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersAndTouchesNothing_data();
    void answersAndTouchesNothing();
    void noDisplay_data();
    void noDisplay();
};

namespace {
// The program started in an empty folder with these environment variables taken away (and the given ones
// set); ends within 30 s.
struct Run {
    int code = -1;
    QString out;
    QString err;
    QStringList left;   // what it left in the folder
};
Run runProgram(const QStringList& arguments, const QStringList& removed, const QStringList& set = {}) {
    Run r;
    QTemporaryDir folder;
    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : removed) env.remove(name);
    for (qsizetype i = 0; i + 1 < set.size(); i += 2) env.insert(set[i], set[i + 1]);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TARROW_PROGRAM), arguments);
    if (!program.waitForFinished(30000) || program.exitStatus() != QProcess::NormalExit) return r;
    r.code = program.exitCode();
    r.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(program.readAllStandardError());
    r.left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return r;
}
const QStringList displays{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
}  // namespace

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
    // No display at all: the answer must come without one.
    const Run r = runProgram({option}, displays);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(answer), qPrintable(answer));
    QCOMPARE(r.left, QStringList());
}

void TestCommandLine::noDisplay_data() {
    QTest::addColumn<QStringList>("set");
    QTest::newRow("nothing set") << QStringList{};
    QTest::newRow("X11 asked for") << QStringList{"QT_QPA_PLATFORM", "xcb"};
    QTest::newRow("Wayland, then X11") << QStringList{"QT_QPA_PLATFORM", "wayland;xcb"};
    QTest::newRow("empty display") << QStringList{"DISPLAY", ""};
}

// One line that says what is missing and what works instead, an ordinary failure (not Qt's abort), and
// the folder untouched.
void TestCommandLine::noDisplay() {
    QFETCH(QStringList, set);
    const Run r = runProgram({}, displays, set);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.contains("no display") && r.err.contains("tarrow-cli works without one"), qPrintable(r.err));
    QCOMPARE(r.left, QStringList());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
