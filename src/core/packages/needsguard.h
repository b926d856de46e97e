#pragma once
// The question about what maps need before an uninstall: a map that brought a package another installed
// map needs stays unless the user says otherwise. (An install's questions about needs are part of its plan.)

#include "commands/commandresult.h"
#include "packages/needs.h"

#include <QList>
#include <QString>
#include <QStringList>


struct CommandContext;

namespace needsguard {

// The question before maps are uninstalled: for every selected map that brought a package another
// installed map (not selected too) needs, that its own archive did not bring and no other installed map
// brought, the user is asked. Returns the selected lines the user kept installed (asked and answered No,
// or nobody to ask); they must not be uninstalled.
QStringList keepNeededMaps(const CommandContext& ctx, const QStringList& selectedLines);

}  // namespace needsguard
