/*
 * Builds test helpers for code that runs outside programs. writeStandIn writes a /bin/sh script
 * that appends a CALL block to a record file on each run, holding the working folder, each
 * argument and the output of any extra commands, then exits with a chosen code. readCalls parses
 * that record back into one StandInCall per block, and recordScriptAndFolder supplies extra
 * commands for the block. UndeletableFile and PathGuard are scoped guards whose destructors undo
 * what their constructors changed.
 */
#include "support/gametools_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Wraps text in single quotes for sh and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so /tmp/it's becomes '/tmp/it'\''s' and reaches the shell as one word.
QString shellQuoted(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("'") + out + QStringLiteral("'");
}

#ifdef Q_OS_LINUX
// Reads the inode flags, flips only the immutable bit and writes them back. Returns false if the
// file cannot be opened or either ioctl fails.
bool setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

}  // namespace

bool writeStandIn(const QString& path, const QString& recordFile, const StandInOptions& options) {
    // The printf lines sit in one brace group that is redirected once, so all lines of a run are
    // appended together. The failure check and exit come after the group, so a run is recorded
    // even when it exits nonzero.
    QString script = QStringLiteral("#!/bin/sh\n{\n  printf 'CALL\\n'\n  printf 'cwd=%s\\n' \"$(pwd)\"\n"
                                    "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n");
    if (!options.extraShell.isEmpty()) script += options.extraShell + QStringLiteral("\n");
    script += QStringLiteral("} >> ") + shellQuoted(recordFile) + QStringLiteral("\n");
    // Any argument matching *marker* exits with failCode before the normal exit is reached; the
    // marker is pasted into the case pattern unquoted.
    if (!options.failWhenArgContains.isEmpty())
        script += QStringLiteral("for a in \"$@\"; do case \"$a\" in *%1*) exit %2;; esac; done\n")
                      .arg(options.failWhenArgContains)
                      .arg(options.failCode);
    script += QStringLiteral("exit %1\n").arg(options.exitCode);

    // Creates missing parent folders first, so a path deep inside a fresh folder can be written.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = script.toUtf8();
    if (f.write(bytes) != bytes.size()) return false;
    f.close();
    // Mode 0755, so the caller can execute the script.
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::ExeOther);
}

// Each CALL line opens a new entry, cwd= and arg= lines fill the latest entry, and any other
// nonempty line goes to extra. Lines before the first CALL are dropped, and a missing record gives
// an empty list.
QList<StandInCall> readCalls(const QString& recordFile) {
    QList<StandInCall> calls;
    QFile f(recordFile);
    if (!f.open(QIODevice::ReadOnly)) return calls;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (line == u"CALL") {
            calls.append(StandInCall{});
        } else if (calls.isEmpty()) {
            continue;
        } else if (line.startsWith(u"cwd=")) {
            calls.last().workingFolder = line.mid(4);
        } else if (line.startsWith(u"arg=")) {
            calls.last().arguments << line.mid(4);
        } else if (!line.isEmpty()) {
            calls.last().extra << line;
        }
    }
    return calls;
}

// The || [ -n "$l" ] test also records a last line that has no newline. Both loops run in the
// program's working folder, so the file names are relative to it.
QString recordScriptAndFolder() {
    return QStringLiteral(
        "  if [ -f rundemo.txt ]; then while IFS= read -r l || [ -n \"$l\" ]; do printf 'script=%s\\n' \"$l\"; "
        "done < rundemo.txt; fi\n"
        "  for f in *; do printf 'file=%s\\n' \"$f\"; done");
}

// For a non-root caller only the read-only permissions are applied and ok() is true. For root,
// ok() depends on setting the immutable flag. On other platforms ok() is always true.
UndeletableFile::UndeletableFile(const QString& path) : path_(path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        ok_ = true;
        return;
    }
    immutable_ = setImmutable(path, true);
    ok_ = immutable_;
#else
    ok_ = true;
#endif
}

// Clears the immutable flag only if this guard set it, then gives the owner write access back so
// the test can remove the file.
UndeletableFile::~UndeletableFile() {
#ifdef Q_OS_LINUX
    if (immutable_) setImmutable(path_, false);
#endif
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Saves PATH as raw bytes before replacing it, and the destructor writes those bytes back, so
// nested guards must end in reverse order.
PathGuard::PathGuard(const QString& path) : old_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(path)); }

PathGuard::~PathGuard() { qputenv("PATH", old_); }
