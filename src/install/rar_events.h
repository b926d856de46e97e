#pragma once
// The main window's handlers of the RAR component's events.

#include "platform/rar.h"
#include "state/appstate.h"

class Dialogs;
class Progress;

// Once per archive entry: counts entries whose name has an extension and, while not extracting, adds
// the entry's file name to the scratch list.
void DFUnRarFileProcessing(AppState& state, const TDFRARHeaderData& hdrData, int status);
// Asks for the archive's password ("Password needed", captioned by the archive's file name).
void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password);
