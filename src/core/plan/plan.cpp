/*
 * Turns a worked-out plan into its two printed forms, JSON and indented terminal lines. Both walk
 * steps and actions in list order, so either shows the order things are carried out; word() gives
 * both the same spelling for each act.
 */
#include "plan/plan.h"

#include "platform/fs.h"

#include <QDir>
#include <QJsonArray>

namespace plan {

// Every enumerator has a case, so the empty string is reached only by a value outside the enum.
QString word(Act act) {
    switch (act) {
    case Act::Place: return QStringLiteral("place");
    case Act::Replace: return QStringLiteral("replace");
    case Act::Merge: return QStringLiteral("merge");
    case Act::Leave: return QStringLiteral("leave");
    case Act::Remove: return QStringLiteral("remove");
    case Act::Keep: return QStringLiteral("keep");
    case Act::Restore: return QStringLiteral("restore");
    case Act::TakeFromCache: return QStringLiteral("take-from-cache");
    }
    return {};
}

QStringList Step::paths(Act act) const {
    QStringList out;
    for (const Action& a : actions)
        if (a.act == act) out << a.path;
    return out;
}

// Gives the first step of that name, or nullptr; the pointer points into steps and holds only
// while that list is not grown or shrunk.
Step* Plan::step(const QString& name) {
    for (Step& s : steps)
        if (s.name == name) return &s;
    return nullptr;
}

QJsonObject Plan::toJson() const {
    QJsonArray list;
    for (const Step& s : steps) {
        QJsonArray actions;
        for (const Action& a : s.actions) {
            QJsonObject o{{QStringLiteral("action"), word(a.act)}, {QStringLiteral("path"), a.path}};
            // why and skipped are written only when non-empty, while needs is always present,
            // possibly as an empty array.
            if (!a.why.isEmpty()) o.insert(QStringLiteral("why"), a.why);
            actions.append(o);
        }
        QJsonArray needs;
        for (const Need& n : s.needs)
            needs.append(QJsonObject{{QStringLiteral("map"), n.map}, {QStringLiteral("package"), n.package},
                                     {QStringLiteral("where"), n.where}});
        QJsonObject o{{QStringLiteral("archive"), s.name}, {QStringLiteral("actions"), actions},
                      {QStringLiteral("needs"), needs}};
        if (!s.skipped.isEmpty()) o.insert(QStringLiteral("skipped"), s.skipped);
        list.append(o);
    }
    return {{QStringLiteral("version"), 1}, {QStringLiteral("plan"), list}};
}

QStringList Plan::lines() const {
    QStringList out;
    for (const Step& s : steps) {
        out << s.name + u':';
        if (!s.skipped.isEmpty()) out << QStringLiteral("  skip     ") + s.skipped;
        for (const Action& a : s.actions) {
            // The act word is left-aligned in 8 columns (field width -8), so "replace" gives "
            // replace  Textures/X.utx", lined up with the eleven-character "  skip     " prefix.
            QString line = QStringLiteral("  %1 %2").arg(word(a.act), -8).arg(a.path);
            if (!a.why.isEmpty()) line += QStringLiteral(" (%1)").arg(a.why);
            out << line;
        }
        // Needs met in the game or the archive itself are left out of the text, though the JSON
        // keeps them.
        for (const Need& n : s.needs)
            if (n.where != QStringLiteral("game") && n.where != QStringLiteral("archive"))
                out << QStringLiteral("  needs    %1 (%2, for %3)").arg(n.package, n.where, n.map);
    }
    return out;
}

QString relativeToGame(const QString& gameFolder, const QString& path) {
    const QString game = QDir::cleanPath(fs::resolve(gameFolder));
    const QString full = QDir::cleanPath(fs::resolve(path));
    // The '/' keeps a sibling such as "Game2" from matching "Game"; the game folder itself, or
    // anything outside it, comes back whole in native separators.
    if (full.startsWith(game + u'/')) return full.mid(game.size() + 1);
    return QDir::toNativeSeparators(full);
}

}  // namespace plan
