#pragma once
// The core of the program over a fixture game folder, as the window binds it: a session on the fixture's
// program folder with its settings loaded, scripted boxes and a stand-in main window and progress
// window. Commands run with ctx().

#include "session/session.h"
#include "state/pagecontext.h"
#include "support/fake_window.h"
#include "support/game_fixture.h"
#include "support/quiet_progress.h"
#include "support/scripted_dialogs.h"

#include <QTemporaryDir>

struct CoreFixture {
    QTemporaryDir tmp;
    GameFixture g = gameFixtureAt(tmp.path());
    Session session{g.programFolder};
    // The session's parts, as the tests use them.
    AppState& state = session.state;
    ZipArchive& zip = session.zip;
    archive::Archives& archives = session.archives;
    MapDatabase* const maps = &session.maps;
    ScriptedDialogs dialogs;
    FakeWindow window;
    QuietProgress progress;

    // Makes (again) the fixture game folder and loads its settings; false when it could not.
    bool make() {
        g = makeGameFixture(tmp.path());
        return session.loadSettings();
    }
    CommandContext ctx() { return session.context(dialogs, window, progress); }
};
