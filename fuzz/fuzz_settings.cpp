// The settings file: any text loads to a clear outcome (a failed load always says why), and what Save
// writes from a loaded file loads back with the same folders.
#include "settings/settings.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString program = fuzzing::freshFolder(QStringLiteral("program"));
    fuzzing::writeInput(QStringLiteral("program/tarrow.ini"), data, size);
    AppState state;
    state.programFolder = program;
    settings::Loaded loaded;
    QString error;
    const bool ok = settings::load(state, loaded, &error);
    FUZZ_CHECK(ok || !error.isEmpty());
    if (!ok) return 0;
    FUZZ_CHECK(!state.layout.savedMapFolders.isEmpty() && state.layout.savedMapFolders.size() <= 35);
    for (const QString& f : state.layout.savedMapFolders) FUZZ_CHECK(f.size() <= 150);
    FUZZ_CHECK(settings::filterEntries(loaded.filterString).size() >= 1);

    // Save what was loaded, load it again: the folders and the tick survive.
    const QStringList lines = settings::fileLines(loaded.gameFolder, loaded.savedMaps, loaded.demos,
                                                  loaded.lookInSubdirs, loaded.additionalGametypes);
    FUZZ_CHECK(settings::write(state.settingsPath(), lines, &error));
    AppState again;
    again.programFolder = program;
    settings::Loaded reloaded;
    FUZZ_CHECK(settings::load(again, reloaded, &error));
    FUZZ_CHECK(reloaded.gameFolder == loaded.gameFolder);
    FUZZ_CHECK(reloaded.demos == loaded.demos);
    FUZZ_CHECK(reloaded.lookInSubdirs == loaded.lookInSubdirs);
    QString maps = loaded.savedMaps;
    while (maps.endsWith(QLatin1Char('\\')) || maps.endsWith(QLatin1Char('/'))) {
        maps.chop(1);
        if (reloaded.savedMaps == maps) break;
    }
    FUZZ_CHECK(reloaded.savedMaps == maps);
    return 0;
}
