/*
 * Decides the written path of each archive entry: writtenPath() does the work and isWritablePart()
 * holds the per-part rules. flatWinners() settles which files of a tree survive flattening into
 * one folder, and skippedWarning() lists what was refused.
 */
#include "platform/entrynames.h"

#include <QFile>

#include <algorithm>

namespace entrynames {

namespace {

// A part of a stored path that may name a file or folder of its own below the extraction folder.
bool isWritablePart(const QString& part) {
    // A colon anywhere refuses a part, keeping out drives and stream names; ".." is refused
    // outright rather than resolved.
    return !part.isEmpty() && part != u"." && part != u".." && !part.contains(u':') && !hasControlCharacter(part) &&
           !tooLong(part);
}

}  // namespace

std::optional<QString> writtenPath(const QString& stored, Kind kind, Layout layout) {
    if (kind != Kind::File) return std::nullopt;
    QString path = stored;
    path.replace(u'\\', u'/');
    if (layout == Layout::BareNames) {
        // Only the bare name is written (after the last separator or drive colon), so the stored folders
        // cannot lead anywhere; a control character anywhere in the stored name still keeps it out.
        const QString bare = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u':')) + 1);
        if (!isWritablePart(bare) || hasControlCharacter(path)) return std::nullopt;
        return bare;
    }
    if (path.startsWith(u'/')) return std::nullopt;
    // Empty parts are dropped ("a//b" becomes "a/b"), and so are "." parts in the middle; a
    // trailing "." refuses the entry.
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.last() == u".") return std::nullopt;
    parts.removeAll(QStringLiteral("."));
    for (const QString& part : std::as_const(parts))
        if (!isWritablePart(part)) return std::nullopt;
    return parts.join(u'/');
}

QString writtenName(const QString& stored, Kind kind, Layout layout) {
    const std::optional<QString> path = writtenPath(stored, kind, layout);
    return path ? path->mid(path->lastIndexOf(u'/') + 1) : QString();
}

QSet<int> flatWinners(QList<QPair<QString, int>> files, QSet<QString> taken) {
    QList<QPair<QStringList, int>> split;
    split.reserve(files.size());
    for (const auto& [path, number] : std::as_const(files)) split.append({path.split(u'/'), number});
    // At each depth a file sorts before a folder; otherwise names compare ignoring case.
    // Same-named folders go on to the next part, and equal file names compare equal, so
    // stable_sort keeps the caller's order.
    const auto liftedBefore = [](const QPair<QStringList, int>& x, const QPair<QStringList, int>& y) {
        const QStringList& a = x.first;
        const QStringList& b = y.first;
        for (qsizetype k = 0;; ++k) {
            const bool aFile = k == a.size() - 1, bFile = k == b.size() - 1;
            if (aFile != bFile) return aFile;
            const int c = a[k].compare(b[k], Qt::CaseInsensitive);
            if (c != 0) return c < 0;
            if (aFile) return false;
        }
    };
    std::stable_sort(split.begin(), split.end(), liftedBefore);
    QSet<int> winners;
    for (const auto& [parts, number] : std::as_const(split))
        if (const QString key = parts.last().toCaseFolded(); !taken.contains(key)) {
            taken.insert(key);
            winners.insert(number);
        }
    return winners;
}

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
    // Off Windows the limit counts the bytes QFile::encodeName gives, so fewer than 255 non-ASCII
    // characters can be too long.
    return QFile::encodeName(bareName).size() > kMaxName;
#endif
}

bool isInside(const QString& path, const QString& folder) {
    // The added '/' keeps "/base2" from counting as inside "/base"; the size test refuses the
    // folder itself.
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(base) && path.size() > base.size();
}

QString skippedWarning(const QString& archiveName, const QStringList& skipped) {
    constexpr int kShown = 20;
    QStringList shown;
    for (const QString& name : skipped.mid(0, kShown)) {
        // A line break in a name would break the list; an over-long name would fill the box.
        QString line;
        for (const QChar c : name) line += hasControlCharacter(QString(c)) ? QChar(u'?') : c;
        // Names past 80 characters become 77 plus "..."; 25 skipped names show 20 and "... and 5
        // more".
        shown << (line.size() > 80 ? line.left(77) + QStringLiteral("...") : line);
    }
    if (skipped.size() > kShown) shown << QStringLiteral("... and %1 more").arg(skipped.size() - kShown);
    return archiveName + QStringLiteral(" holds entries that would be written outside the extraction folder, are "
                                        "links, or have names with control characters or too long for a file; "
                                        "they were skipped:\n") +
           shown.join(u'\n');
}

}  // namespace entrynames
