#pragma once
// The words of the program's questions, the same in the window's boxes and on the terminal.

#include "platform/dialogs.h"

#include <QString>
#include <QStringList>

namespace questions {

// "A", "A and B", "A, B and C".
QString joinNames(const QStringList& names);

// "Foo.utx already exists. Proceed anyway?"
QString replaceGameFile(const QString& file);
// Which map would replace a game file, and in which game folder: "Installing DM-Foo.zip into
// C:\UT2003\Maps", or "In C:\UT2003\Maps" when no archive is being installed.
QString replaceWhere(const QString& folder, const QString& archive);

// The window's question before each deletion.
QString confirmDelete(Dialogs::Deletion what);

// "DM-Bar needs FooTex, which is neither in the game nor in any installed map: the game will not load it."
QString missingPackages(const QString& map, const QStringList& missing);
// The missing packages, then "Install anyway?". One map is told in one sentence; several in a list, a line
// each ("DM-Bar: FooTex and BarTex").
QString installAnyway(const QString& map, const QStringList& missing);
QString installAnyway(const QList<Dialogs::MapPackages>& missing);
QString missingPackages(const QList<Dialogs::MapPackages>& missing);
// "DM-Bar needs FooTex, which is in your download cache: install it too?"; several maps in a list.
QString installFromCacheToo(const QString& map, const QStringList& packages);
QString installFromCacheToo(const QList<Dialogs::MapPackages>& packages);
// "DM-Bar needs FooTex, which only CTF-Foo brought. Uninstall CTF-Foo anyway? DM-Bar will not load."
QString uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap);

// "An archive named CTF-Old.zip is already in your saved-maps folder.", where it lies when that is a
// sub-folder, then "Replace it?" on a line of its own.
QString replaceSavedArchive(const QString& name, const QString& lyingIn);

}  // namespace questions
