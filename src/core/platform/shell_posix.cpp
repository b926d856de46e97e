#include "platform/shell_os.h"

#include "platform/fs.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace shell {

Result openDocument(const QString& path) {
    const QString file = fs::resolve(path);
    if (!QFileInfo::exists(file)) {
        Result result;
        result.error = QStringLiteral("Cannot find %1").arg(QDir::toNativeSeparators(file));
        return result;
    }
    // macOS opens a document with `open` (-W: until its program ends), the other systems with xdg-open.
    if (QSysInfo::productType() == QLatin1String("macos"))
        return run(QStringLiteral("open"), {QStringLiteral("-W"), file});
    return run(QStringLiteral("xdg-open"), {file});
}

}  // namespace shell
