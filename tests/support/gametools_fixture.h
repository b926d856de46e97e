#pragma once
// Stand-ins for the game's programs: small shell scripts that record how they were started (working folder,
// arguments, and what the caller asks them to look at) and end with a chosen exit code.
//
//   writeStandIn(g.gameFolder + "/System/ucc-bin", record, StandInOptions::failingOn("bad"));
//   const QList<StandInCall> calls = readCalls(record);

#include <QList>
#include <QString>
#include <QStringList>

struct StandInOptions {
    int exitCode = 0;
    QString failWhenArgContains;  // when an argument contains it, the exit code is failCode instead
    int failCode = 3;
    QString extraShell;           // more commands whose output is recorded (lines as "key=value")

    static StandInOptions exitingWith(int code) {
        StandInOptions o;
        o.exitCode = code;
        return o;
    }
    static StandInOptions failingOn(const QString& marker, int code = 3) {
        StandInOptions o;
        o.failWhenArgContains = marker;
        o.failCode = code;
        return o;
    }
    static StandInOptions running(const QString& shell) {
        StandInOptions o;
        o.extraShell = shell;
        return o;
    }
};

// Writes an executable /bin/sh script at path that appends one call to recordFile per run.
bool writeStandIn(const QString& path, const QString& recordFile, const StandInOptions& options = {});

struct StandInCall {
    QString workingFolder;
    QStringList arguments;
    QStringList extra;   // the lines the extra commands recorded
};
QList<StandInCall> readCalls(const QString& recordFile);

// The commands that record the game's script (lines as "script=...", CR kept) and the files of its
// working folder ("file=...").
QString recordScriptAndFolder();

// A file that cannot be deleted while the guard lives (read-only, and immutable where the caller is the
// superuser, who may delete read-only files). ok() tells whether that could be arranged.
class UndeletableFile {
public:
    explicit UndeletableFile(const QString& path);
    ~UndeletableFile();
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
    bool immutable_ = false;
};

// Sets PATH for the lifetime of the guard (so a stand-in wine can be found, or no wine at all).
class PathGuard {
public:
    explicit PathGuard(const QString& path);
    ~PathGuard();

private:
    QByteArray old_;
};
