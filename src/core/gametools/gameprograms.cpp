/*
 * Names the programs that find looks for in System, words the error when one is absent, and turns
 * a path into the form a program run through wine takes.
 */
#include "gametools/gameprograms.h"

#include "platform/fs.h"

#include <QDir>

namespace gameprograms {

QString windowsName(Which which) {
    return which == Which::Game ? QStringLiteral("ut2003.exe") : QStringLiteral("UCC.exe");
}

QString nativeName(Which which) {
    return which == Which::Game ? QStringLiteral("ut2003-bin") : QStringLiteral("ucc-bin");
}

QString missing(const QString& systemFolder, const QString& name) {
    return QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(systemFolder + name));
}

QString fileArgument(const Command& command, const QString& path) {
    // Only an absolute path under wine changes, for example /home/x/a.uz2 becomes Z:\home\x\a.uz2,
    // while a relative path passes unchanged.
    if (!command.throughWine || !path.startsWith(u'/')) return path;
    QString windows = QStringLiteral("Z:") + path;
    windows.replace(u'/', u'\\');
    return windows;
}

}  // namespace gameprograms
