/*
 * Gives AppState's path helpers the platform's separator from fs::sep.
 */
#include "state/appstate.h"

#include "platform/fs.h"

QString AppState::sep() { return fs::sep(); }
