#pragma once
// A main window started for the first time in an empty program folder (the first-run box answered),
// for tests of the window itself.

#include "mainwindow/mainwindow.h"
#include "support/scripted_dialogs.h"

#include <QTemporaryDir>

struct FirstRunWindow {
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    MainWindow form{&dialogs, tmp.path()};

    FirstRunWindow() {
        dialogs.expectMessage(QStringLiteral("Since this is the first time you run Tarrow"));
        form.startUp();
    }
};
