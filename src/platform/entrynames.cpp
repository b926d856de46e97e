/*
 * Tests archive entry names for control characters and for length, and builds the warning that
 * lists the skipped entries: at most 20 names, control characters shown as '?', each cut to 80
 * characters.
 */
#include "platform/entrynames.h"

#include <QFile>

namespace entrynames {

bool hasControlCharacter(const QString& name) {
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

bool tooLong(const QString& bareName) {
    constexpr qsizetype kMaxName = 255;
#ifdef Q_OS_WIN
    return bareName.size() > kMaxName;
#else
    // Elsewhere the limit counts bytes as encoded for the file system: in a UTF-8 locale, 200
    // two-byte characters make 400 bytes, too long.
    return QFile::encodeName(bareName).size() > kMaxName;
#endif
}

QString skippedWarning(const QString& archiveName, const QStringList& skipped) {
    constexpr int kShown = 20;
    QStringList shown;
    for (const QString& name : skipped.mid(0, kShown)) {
        // A line break in a name would break the list; an over-long name would fill the box.
        QString line;
        for (const QChar c : name) line += hasControlCharacter(QString(c)) ? QChar(u'?') : c;
        shown << (line.size() > 80 ? line.left(77) + QStringLiteral("...") : line);
    }
    // 25 skipped names give 20 lines plus "... and 5 more".
    if (skipped.size() > kShown) shown << QStringLiteral("... and %1 more").arg(skipped.size() - kShown);
    return archiveName + QStringLiteral(" holds entries that would be written outside the extraction folder, are "
                                        "links, or have names with control characters or too long for a file; "
                                        "they were skipped:\n") +
           shown.join(u'\n');
}

}  // namespace entrynames
