#pragma once
// The plan of an install: worked out from the archives' listings and the game as the whole batch will
// leave it, before anything changes. Every question the install raises is asked here, once: each game
// file an archive would replace (as the placement asks it), and one question for all the maps of the
// batch that will not load, one for the packages the download cache can bring. The install then carries
// out this plan; --dry-run prints it.

#include "database/records.h"
#include "plan/plan.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

struct CommandContext;

namespace install {

struct InstallPlan {
    ::plan::Plan plan;   // one step per selected archive, then one per cached package taken along
    // Per archive (its list line): the game files (replaceKey) the user agreed to replace.
    QHash<QString, QSet<QString>> replaceAgreed;
    QList<QPair<QString, QString>> declined;   // (archive, game file kept): the archive is left as it is
    QStringList needsRefused;   // archives kept out: a map needs packages found nowhere and the user said No
    QStringList needsWarned;    // installed with nobody to ask, though a map will not load
    QStringList fromCache;      // cache game names to install once the archives are
    QStringList notTaken;       // the offers of cached packages the user declined, as asked
    QStringList warnings;       // what the user is told of the plan: maps installed though they will not load

    bool carriesOut(const QString& line) const;
};

// The key of a game file in replaceAgreed: its game sub-folder (as the layout names it) and its name.
QString replaceKey(const QString& folder, const QString& name);

// Plans the install of the selected archives (list lines of the install list, in order). table: the map
// database as read. The questions go to ctx.dialogs; a front end that only shows the plan hands dialogs
// that answer without asking.
InstallPlan planInstall(const CommandContext& ctx, const QList<MapRecord>& table, const QStringList& selection);

}  // namespace install
