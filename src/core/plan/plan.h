#pragma once
// What a command that changes files will do, worked out before anything changes: per archive (or map),
// each game file it places, replaces, merges into, leaves in the archive, removes, keeps or gives back,
// the cached files it takes, and what each map will need once the whole batch is done. The command carries
// out this plan and nothing else; --dry-run prints it.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace plan {

enum class Act {
    Place,           // a new file in the game
    Replace,         // a file the game has gets the archive's bytes (the game's own is kept in the backups)
    Merge,           // the archive's lines are added to the game's registration list
    Leave,           // the file stays in the archive: no game folder takes it
    Remove,          // the file leaves the game
    Keep,            // the file stays in the game: another map (or the game) still holds it
    Restore,         // the game's own file comes back from the backups
    TakeFromCache,   // the cached file is installed under its real name
};

// The word the plan's lines and JSON use for an act ("take-from-cache").
QString word(Act act);

struct Action {
    Act act = Act::Place;
    QString path;   // relative to the game folder, as spelled on disk ("Textures/SharedTex.utx"); for Leave the
                    // file's name in the archive
    QString why;    // what decided it, in a few words; may be empty
};

struct Need {
    QString map;
    QString package;
    QString where;   // as needs tells it: game, archive, installed:ARCHIVE, cache, missing
};

// One archive of an install (or one map of an uninstall, one cached file of a rescue).
struct Step {
    QString name;            // the archive (or the uninstall line, the cached file's game name)
    QList<Action> actions;   // in the order they are carried out
    QList<Need> needs;       // what its maps need after the whole batch (install only)
    QString skipped;         // why nothing of it will be done; empty when it will be carried out

    bool carriedOut() const { return skipped.isEmpty(); }
    // The paths of one kind of action.
    QStringList paths(Act act) const;
};

struct Plan {
    QList<Step> steps;

    Step* step(const QString& name);
    // {"version":1,"plan":[{"archive","actions":[{"action","path","why"}],"needs":[{"map","package","where"}],
    // "skipped"?}]}
    QJsonObject toJson() const;
    // The plan as the terminal shows it: "NAME:" then one indented line per action and per need that is not
    // met in the game or the archive itself.
    QStringList lines() const;
};

// The path of a game file relative to the game folder, as its folders are spelled on disk.
QString relativeToGame(const QString& gameFolder, const QString& path);

}  // namespace plan
