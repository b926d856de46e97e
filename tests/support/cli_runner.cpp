/*
 * Child processes for tests: startWith sets the folder, environment and channel mode, start and
 * run close the input, and finish waits and collects the result; snapshot and jsonOf turn a folder
 * and the output into values to compare.
 */
#include "support/cli_runner.h"

#include "support/game_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>

QProcessEnvironment CliRunner::environment() const {
    // Built empty, so nothing from the test's own environment reaches the program.
    QProcessEnvironment env;
    env.insert("PATH", pathFront.isEmpty() ? QStringLiteral("/usr/bin:/bin") : pathFront + ":/usr/bin:/bin");
    env.insert("HOME", home);
    // Leak reports of AddressSanitizer builds are turned off so that they cannot change the exit
    // code or the output.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

void CliRunner::startWith(QProcess& process, const QString& executable, const QStringList& args,
                          const QProcessEnvironment& env) const {
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(env);
    if (mergeChannels) process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, args);
}

void CliRunner::start(QProcess& process, const QStringList& args) const {
    startWith(process, program, args, environment());
    // With its input closed, a program that reads standard input gets end of file at once instead
    // of waiting.
    process.closeWriteChannel();
}

CliResult CliRunner::finish(QProcess& process) {
    CliResult r;
    // Waits up to 60 seconds; a timeout, a failed start or a crash leaves code -1 and empty
    // output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return r;
    r.code = process.exitCode();
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

CliResult CliRunner::operator()(const QStringList& args) const { return run(program, args); }

CliResult CliRunner::run(const QString& executable, const QStringList& args) const {
    QProcess process;
    startWith(process, executable, args, environment());
    process.closeWriteChannel();
    return finish(process);
}

QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    // Only files are listed, so empty folders do not show.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

QJsonObject jsonOf(const CliResult& r) { return QJsonDocument::fromJson(r.out.toUtf8()).object(); }
