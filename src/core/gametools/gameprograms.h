#pragma once
// Which program starts the game, or its command-line tool, from the game's System folder.
//
// Windows: System\ut2003.exe and System\UCC.exe. Elsewhere: the native port's System/ut2003-bin and
// System/ucc-bin when they are there; otherwise the Windows programs through wine when wine is installed.

#include <QString>
#include <QStringList>

namespace gameprograms {

enum class Which { Game, Tool };

struct Command {
    QString program;              // what to start; empty when the game's program cannot be started
    QStringList leadingArguments; // arguments before the caller's own (the .exe for wine)
    bool throughWine = false;
    QString error;                // why there is nothing to start

    bool found() const { return !program.isEmpty(); }
    // The full argument list: the leading arguments, then the caller's.
    QStringList arguments(const QStringList& own) const { return leadingArguments + own; }
};

// systemFolder ends in the separator. One implementation per system (gameprograms_posix.cpp,
// gameprograms_win.cpp), chosen by the build.
Command find(const QString& systemFolder, Which which);

// The program's file name in System: the Windows program (ut2003.exe, UCC.exe) or the native port's.
QString windowsName(Which which);
QString nativeName(Which which);
// "Cannot find <System folder><name>".
QString missing(const QString& systemFolder, const QString& name);

// A file path as an argument for the chosen program: unchanged for a native program, the Windows form of
// the path (drive Z: is the root of the file system) for a program run through wine.
QString fileArgument(const Command& command, const QString& path);

}  // namespace gameprograms
