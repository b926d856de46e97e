#pragma once
// tarrow-cli (or any program of a test) run as a process the way a server admin runs it: in the
// program folder, with a clean environment (no display, no terminal) and nothing on its input.
//
//   const CliRunner run{QStringLiteral(TARROW_CLI), g.programFolder, g.root};
//   const CliResult r = run({"install", "CTF-Foo"});
//
// The program's path is given by each test (its build knows where tarrow-cli lies).

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>

struct CliResult {
    int code = -1;   // -1 when the program did not start, crashed or did not finish in time
    QString out;     // standard output (both channels when they are merged)
    QString err;
};

struct CliRunner {
    CliRunner() = default;
    CliRunner(QString program, QString workingFolder, QString home, QString pathFront = {}, bool mergeChannels = false)
        : program(std::move(program)), workingFolder(std::move(workingFolder)), home(std::move(home)),
          pathFront(std::move(pathFront)), mergeChannels(mergeChannels) {}

    QString program;
    QString workingFolder;
    QString home;
    QString pathFront;            // a folder put before /usr/bin:/bin on PATH (none when empty)
    bool mergeChannels = false;   // standard error joins standard output

    // PATH, HOME and ASAN_OPTIONS, nothing else.
    QProcessEnvironment environment() const;
    // Starts the program with args in the working folder, its input closed.
    void start(QProcess& process, const QStringList& args) const;
    // Starts executable in the working folder with env, its input left open for the test to write.
    void startWith(QProcess& process, const QString& executable, const QStringList& args,
                   const QProcessEnvironment& env) const;
    // Runs the program with args to its end.
    CliResult operator()(const QStringList& args) const;
    // Runs another program (a shell, man) in the same place and environment.
    CliResult run(const QString& executable, const QStringList& args) const;
    // Waits for a started process to end and collects what it printed.
    static CliResult finish(QProcess& process);
};

// Every file below folder with its bytes, by path relative to folder.
QMap<QString, QByteArray> snapshot(const QString& folder);

// The program's standard output read as one JSON object.
QJsonObject jsonOf(const CliResult& r);
