#pragma once
// The core of the program over a fixture game folder, as the window binds it: the state loaded from the
// fixture's settings, scripted boxes, a stand-in main window and progress window, the real archive
// components and the map database. Commands run with ctx().

#include "database/mapdatabase.h"
#include "archives/archive.h"
#include "archives/rararchive.h"
#include "archives/ziparchive.h"
#include "state/appstate.h"
#include "state/pagecontext.h"
#include "support/fake_window.h"
#include "support/game_fixture.h"
#include "support/quiet_progress.h"
#include "support/scripted_dialogs.h"

#include <QTemporaryDir>

#include <memory>

struct CoreFixture {
    QTemporaryDir tmp;
    GameFixture g;
    AppState state;
    ScriptedDialogs dialogs;
    FakeWindow window;
    QuietProgress progress;
    ZipArchive zip;
    RarArchive rar;
    archive::Archives archives{zip, rar};
    std::unique_ptr<MapDatabase> maps;

    // Makes (again) the fixture game folder and loads its settings; false when it could not.
    bool make() {
        g = makeGameFixture(tmp.path());
        if (!loadState(g, state)) return false;
        maps = std::make_unique<MapDatabase>(state.mapDatabasePath());
        return true;
    }
    CommandContext ctx() { return {state, dialogs, window, progress, archives, *maps}; }
};
