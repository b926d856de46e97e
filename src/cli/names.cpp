#include "cli/names.h"

#include "state/gamefiles.h"

#include <QRegularExpression>

#include <algorithm>

namespace cli {

QStringList mapNamesOf(const MapRecord& record) {
    QStringList maps;
    for (const QString& file : record.files)
        if (gamefiles::extensionOf(file).compare(u".ut2", Qt::CaseInsensitive) == 0) maps << file.chopped(4);
    return maps;
}

QString mapOf(const MapRecord& record) {
    const QStringList maps = mapNamesOf(record);
    if (!maps.isEmpty()) return maps.first();
    const qsizetype dot = record.archive_name.lastIndexOf(u'.');
    return dot < 0 ? record.archive_name : record.archive_name.left(dot);
}

namespace {

// Letters to change, add or drop to turn a into b.
qsizetype editDistance(const QString& a, const QString& b) {
    QList<qsizetype> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

QStringList closeNames(const QString& name, const QStringList& candidates) {
    const QString key = gamefiles::nameKey(name);
    if (key.isEmpty()) return {};
    const qsizetype allowed = std::max<qsizetype>(1, key.size() / 4);
    QList<std::pair<qsizetype, QString>> close;
    for (const QString& candidate : candidates) {
        const QString other = gamefiles::nameKey(candidate);
        qsizetype distance = editDistance(key, other);
        // One name holding the other whole: "face" for CTF-Face, "CTF-Foo.ut2" for CTF-Foo.
        const bool holds = key.size() >= 3 && other.size() >= 3 && (other.contains(key) || key.contains(other));
        if (distance > allowed && holds) distance = allowed;
        if (distance <= allowed &&
            std::none_of(close.cbegin(), close.cend(), [&](const auto& c) { return c.second == candidate; }))
            close.append({distance, candidate});
    }
    std::stable_sort(close.begin(), close.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (qsizetype i = 0; i < close.size() && i < 3; ++i) out << close.at(i).second;
    return out;
}

QString didYouMean(const QString& name, const QStringList& candidates) {
    const QStringList close = closeNames(name, candidates);
    if (close.isEmpty()) return {};
    QString list = close.first();
    for (qsizetype i = 1; i < close.size(); ++i) list += (i + 1 == close.size() ? QStringLiteral(" or ") : QStringLiteral(", ")) + close.at(i);
    return QStringLiteral(" (did you mean %1?)").arg(list);
}

bool fitsPattern(const QString& pattern, const QStringList& names) {
    const bool wild = pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
    const QRegularExpression re(
        QRegularExpression::wildcardToRegularExpression(wild ? pattern : u'*' + pattern + u'*'),
        QRegularExpression::CaseInsensitiveOption);
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return re.match(n).hasMatch(); });
}

}  // namespace cli
