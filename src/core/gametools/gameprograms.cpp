#include "gametools/gameprograms.h"

#include "platform/fs.h"

#include <QDir>
#include <QStandardPaths>

namespace gameprograms {

namespace {

QString windowsName(Which which) {
    return which == Which::Game ? QStringLiteral("ut2003.exe") : QStringLiteral("UCC.exe");
}

[[maybe_unused]] QString nativeName(Which which) {
    return which == Which::Game ? QStringLiteral("ut2003-bin") : QStringLiteral("ucc-bin");
}

QString missing(const QString& systemFolder, const QString& name) {
    return QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(systemFolder + name));
}

}  // namespace

Command find(const QString& systemFolder, Which which) {
    Command command;
    const QString exe = fs::resolve(systemFolder + windowsName(which));
#ifdef Q_OS_WIN
    if (fs::fileExists(exe))
        command.program = exe;
    else
        command.error = missing(systemFolder, windowsName(which));
#else
    const QString native = fs::resolve(systemFolder + nativeName(which));
    if (fs::fileExists(native)) {
        command.program = native;
        return command;
    }
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
    if (wine.isEmpty()) {
        command.error = missing(systemFolder, nativeName(which)) +
                        QStringLiteral(", and wine is not installed to run ") + windowsName(which);
    } else if (!fs::fileExists(exe)) {
        command.error = missing(systemFolder, windowsName(which));
    } else {
        command.program = wine;
        command.leadingArguments = {exe};
        command.throughWine = true;
    }
#endif
    return command;
}

QString fileArgument(const Command& command, const QString& path) {
    if (!command.throughWine || !path.startsWith(u'/')) return path;
    QString windows = QStringLiteral("Z:") + path;
    windows.replace(u'/', u'\\');
    return windows;
}

}  // namespace gameprograms
