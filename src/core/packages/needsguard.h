#pragma once
// The questions about what maps need, asked where installing or uninstalling would leave a map the game
// cannot load: before a map whose packages are nowhere is placed, and before a map is uninstalled that
// brought a package another installed map needs. Packages found in the download cache are offered from
// it and installed by the cache's own command once the install is over.

#include "commands/commandresult.h"
#include "packages/needs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct CommandContext;

namespace needsguard {

// One install command's questions. Made when the command starts; the game folder and the cache are read
// once, at the first archive.
class InstallGuard {
public:
    explicit InstallGuard(const CommandContext& ctx) : ctx_(ctx) {}

    // Called once an archive is extracted into the temp folder, before its files are placed. table: the
    // map database as the command holds it; temp: the temp folder's entries (fs::find "*.*", every kind).
    // Asks about the archive's maps that need packages found nowhere and offers those in the cache. False
    // when the user chose not to install the archive.
    bool beforePlacing(const QList<MapRecord>& table, const QString& archiveName, const QList<fs::Entry>& temp);

    // Called when the install command is over: installs the packages the user took from the cache, each
    // with the cache's own command, and says how each of those ended.
    QList<CommandResult> afterInstall();

    QStringList refused() const { return refused_; }   // archives the user kept out
    QStringList warned() const { return warned_; }     // installed with nobody to ask, though a map cannot load
    QStringList notTaken() const { return notTaken_; } // the offers of packages from the cache the user declined

private:
    const CommandContext& ctx_;
    std::optional<needs::Places> places_;
    QStringList refused_;
    QStringList warned_;
    QStringList fromCache_;   // cache game names to install afterwards, each once
    QStringList notTaken_;
};

// The question before maps are uninstalled: for every selected map that brought a package another
// installed map (not selected too) needs, that its own archive did not bring and no other installed map
// brought, the user is asked. Returns the selected lines the user kept installed (asked and answered No,
// or nobody to ask); they must not be uninstalled.
QStringList keepNeededMaps(const CommandContext& ctx, const QStringList& selectedLines);

}  // namespace needsguard
