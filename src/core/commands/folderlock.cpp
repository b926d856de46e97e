/*
 * Takes a program folder's lock by locking a file in it, and counts takers within this process so
 * that a nested command shares the one locked file. The shared state is a process-wide map from
 * lock path to the locked file and its taker count, guarded by one mutex: take() adds a taker or
 * locks the file, and release() removes a taker and drops the entry at zero. The lock file holds
 * key=value lines naming its holder, which holderOf() reads back for the refusal text.
 */
#include "commands/folderlock.h"

#include "platform/filelock.h"
#include "platform/fs.h"
#include "state/appstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace {

const QString kLockFile = QStringLiteral("tarrow.lock");
// The longest sleep between two tries while another program holds the lock.
constexpr int kPollMs = 50;

// The locks this process holds, by lock file, with how many takers each has.
struct Held {
    // The entry owns the locked file, so erasing the entry destroys it.
    std::unique_ptr<fs::LockedFile> file;
    int takers = 0;
};

QMutex& heldMutex() {
    static QMutex mutex;
    return mutex;
}

std::map<QString, Held>& heldLocks() {
    static std::map<QString, Held> held;
    return held;
}

// The lock file of a folder, one spelling for every way of naming the folder.
QString lockPathOf(const QString& programFolder) {
    // canonicalFilePath() is empty for a folder that does not exist, so the absolute path is used
    // then; cleanPath removes "." and ".." parts, so "Prog/x/.." and "Prog" give one key.
    const QFileInfo folder(programFolder);
    const QString canonical = folder.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? folder.absoluteFilePath() : canonical) + fs::sep() + kLockFile;
}

QString thisProgram() {
    if (!QCoreApplication::instance()) return QStringLiteral("a program");
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : name;
}

QByteArray holderText() {
    // One key=value line each for program, process, host and since (UTC, ISO form); holderOf()
    // parses exactly these keys.
    const QString text = QStringLiteral("program=%1\nprocess=%2\nhost=%3\nsince=%4\n")
                             .arg(thisProgram(), QString::number(QCoreApplication::applicationPid()),
                                  QSysInfo::machineHostName(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    return text.toUtf8();
}

QString sinceText(const QDateTime& since) {
    const QDateTime local = since.toLocalTime();
    // A lock taken today shows only its time, e.g. "14:03:10"; an older one shows its date and
    // time.
    return local.date() == QDate::currentDate() ? local.toString(QStringLiteral("HH:mm:ss"))
                                                : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

// The moved-from object keeps no key, so its destructor releases nothing.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : key_(std::exchange(other.key_, {})), held_(std::exchange(other.held_, false)),
      refusal_(std::exchange(other.refusal_, {})) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // A lock this object already counts in is released first; otherwise its taker count would
        // never reach zero.
        release();
        key_ = std::exchange(other.key_, {});
        held_ = std::exchange(other.held_, false);
        refusal_ = std::exchange(other.refusal_, {});
    }
    return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    held_ = false;
    if (key_.isEmpty()) return;
    const QMutexLocker guard(&heldMutex());
    auto& held = heldLocks();
    // The key is swapped to empty, so a second release() leaves the count alone.
    const auto it = held.find(std::exchange(key_, {}));
    if (it != held.end() && --it->second.takers == 0) held.erase(it);
}

FolderLock FolderLock::take(const AppState& state) { return take(state.programFolder, state.folderLockWaitMs); }

FolderLock FolderLock::take(const QString& programFolder, int waitMs) {
    FolderLock lock;
    const QString path = lockPathOf(programFolder);
    // A negative wait counts as 0: one try, then the refusal.
    const QDeadlineTimer deadline(std::max(0, waitMs));
    std::optional<FolderHolder> holder;
    for (;;) {
        {
            const QMutexLocker guard(&heldMutex());
            auto& held = heldLocks();
            // Already held in this process: one more taker is counted at once, without touching
            // the file or waiting.
            if (const auto it = held.find(path); it != held.end()) {
                ++it->second.takers;
                lock.key_ = path;
                lock.held_ = true;
                return lock;
            }
            std::unique_ptr<fs::LockedFile> file;
            QString why;
            // The file is locked while the mutex is held, so two threads of this process cannot
            // both lock it.
            switch (fs::LockedFile::tryLock(path, &file, &why)) {
            case fs::LockedFile::Attempt::Taken:
                file->setContents(holderText());   // only for others to read: the lock holds without it
                held.emplace(path, Held{std::move(file), 1});
                lock.key_ = path;
                lock.held_ = true;
                return lock;
            case fs::LockedFile::Attempt::Failed:
                // Without the lock nothing keeps another program out: refused as if it held the folder.
                lock.refusal_ = cannotLockText(programFolder, why);
                return lock;
            case fs::LockedFile::Attempt::Busy:
                // Busy: leaving the block frees the mutex before sleeping, so other threads can
                // release meanwhile.
                break;
            }
        }
        if (deadline.hasExpired()) {
            holder = holderOf(programFolder);   // who holds it now, for the refusal
            break;
        }
        // The sleep is the time left, kept within 1..50 ms: 120 ms left sleeps 50, 30 left sleeps
        // 30, and 0 left sleeps 1.
        QThread::msleep(ulong(std::clamp<qint64>(deadline.remainingTime(), 1, kPollMs)));
    }
    lock.refusal_ = refusalText(programFolder, holder);
    return lock;
}

std::optional<FolderHolder> FolderLock::holderOf(const QString& programFolder) {
    QByteArray bytes;
    if (!fs::readOwnFile(lockPathOf(programFolder), bytes)) return std::nullopt;
    FolderHolder holder;
    // Lines without '=' and unknown keys are skipped; values are trimmed.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        if (key == "program") holder.program = value;
        else if (key == "process") holder.process = value.toLongLong();
        else if (key == "host") holder.host = value;
        else if (key == "since") holder.since = QDateTime::fromString(value, Qt::ISODate);
    }
    // With no program name, no holder is returned and the refusal names none.
    if (holder.program.isEmpty()) return std::nullopt;
    return holder;
}

QString FolderLock::cannotLockText(const QString& programFolder, const QString& why) {
    return QStringLiteral("Tarrow cannot lock its files in %1 against other programs, so it changes nothing there.\n%2")
        .arg(QDir::toNativeSeparators(programFolder), why);
}

QString FolderLock::refusalText(const QString& programFolder, const std::optional<FolderHolder>& holder) {
    QString who;
    if (holder) {
        QStringList details;
        // The process is named only when positive, and the host only together with it, e.g. ":
        // Tarrow (process 1234 on box, since 14:03:10)".
        if (holder->process > 0) {
            QString process = QStringLiteral("process %1").arg(holder->process);
            if (!holder->host.isEmpty()) process += QStringLiteral(" on ") + holder->host;
            details << process;
        }
        if (holder->since.isValid()) details << QStringLiteral("since ") + sinceText(holder->since);
        who = QStringLiteral(": ") + holder->program;
        if (!details.isEmpty()) who += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("Another program is changing Tarrow's files in %1%2. Try again when it has finished.")
        .arg(QDir::toNativeSeparators(programFolder), who);
}
