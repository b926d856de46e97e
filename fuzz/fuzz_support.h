#pragma once
// Shared pieces of the fuzz targets: a dialogs object that answers every box at once, and a scratch
// folder in which the inputs become files (the readers under test take paths).

#include "platform/dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// Answers every box with the "safe" choice: No or Cancel when offered, else OK; no input, no folder.
class QuietDialogs : public Dialogs {
public:
    int message(Kind, const QString&, const QString&, int buttons) override {
        if (buttons & Cancel) return Cancel;
        if (buttons & No) return No;
        return Ok;
    }
    QString input(const QString&, const QString&, const QString&, bool* accepted) override {
        if (accepted) *accepted = false;
        return {};
    }
    QString browseFolder(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
};

// One scratch folder for the whole run (in memory when /dev/shm exists).
inline const QString& scratch() {
    static QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tarrow-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/tarrow-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

inline QString writeInput(const QString& name, const uint8_t* data, size_t size) {
    const QString path = scratch() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

// A fresh, empty sub-folder of the scratch folder.
inline QString freshFolder(const QString& name) {
    const QString path = scratch() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// Every path below folder lies inside it and none is a symbolic link (links are reported, never followed).
inline bool onlyInside(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink()) return false;
        if (!it.fileInfo().absoluteFilePath().startsWith(folder + QLatin1Char('/'))) return false;
    }
    return true;
}

// Crashes (so the fuzzer keeps the input) when a property does not hold.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

}  // namespace fuzzing
