/*
 * Builds the wording of the program's questions and warnings from map, package and folder names,
 * so the window and the terminal ask the same words. joinNames turns a list into prose and is
 * shared by every message that names packages. The overloads that take several maps fall back on
 * the one-map sentence when the list holds exactly one map; otherwise they put one line per map,
 * built by mapLines. The functions keep no state and can be called in any order.
 */
#include "platform/questions.h"

#include "platform/fs.h"

#include <QDir>

namespace questions {

QString joinNames(const QStringList& names) {
    // An empty list gives an empty string through value(0), and a single name comes back as it is.
    // For three names, mid(0, 2) joins "A, B" and " and C" is appended, giving "A, B and C".
    if (names.size() <= 1) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString replaceGameFile(const QString& file) { return file + QStringLiteral(" already exists. Proceed anyway?"); }

QString replaceWhere(const QString& folder, const QString& archive) {
    // The folder goes through fs::resolve, is cleaned of doubled separators and "." or ".." parts,
    // and is shown with the system's separators. An empty archive name selects the shorter "In
    // ..." wording.
    const QString where = QDir::toNativeSeparators(QDir::cleanPath(fs::resolve(folder)));
    return archive.isEmpty() ? QStringLiteral("In %1").arg(where) : QStringLiteral("Installing %1 into %2").arg(archive, where);
}

QString confirmDelete(Dialogs::Deletion what) {
    switch (what) {
    case Dialogs::Deletion::SavedArchives:
        return QStringLiteral("Are you sure you want to delete this map(s) from your harddrive?");
    case Dialogs::Deletion::ArchivesOnceInstalled:
        return QStringLiteral("Are you sure you want to delete the zip-file(s) after installation?");
    case Dialogs::Deletion::Demo:
        return QStringLiteral("Are you sure you want to delete selected file?");
    case Dialogs::Deletion::SourcesAfterFailure:
        return QStringLiteral("Operation was not successful\nYou still want to delete the file(s)?");
    case Dialogs::Deletion::Cache:
        return QStringLiteral("Are you sure you want to clear your cache?");
    }
    // Reached only for a value outside the enumeration's cases, which then gets an empty question.
    return {};
}

QString missingPackages(const QString& map, const QStringList& missing) {
    // The verb follows the count: one missing package reads "which is", two or more read "which
    // are". An empty list also gets "are".
    return QStringLiteral("%1 needs %2, which %3 neither in the game nor in any installed map: the game will not load it.")
        .arg(map, joinNames(missing), missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

QString installAnyway(const QString& map, const QStringList& missing) {
    return missingPackages(map, missing) + QStringLiteral(" Install anyway?");
}

QString installFromCacheToo(const QString& map, const QStringList& packages) {
    const bool one = packages.size() == 1;
    // `one` picks both the verb and the pronoun. One package reads "is ... install it too?", and
    // two read "are ... install them too?".
    return QStringLiteral("%1 needs %2, which %3 in your download cache: install %4 too?")
        .arg(map, joinNames(packages), one ? QStringLiteral("is") : QStringLiteral("are"),
             one ? QStringLiteral("it") : QStringLiteral("them"));
}

namespace {

// One line per map: "DM-Bar: FooTex and BarTex".
QString mapLines(const QList<Dialogs::MapPackages>& maps) {
    QStringList lines;
    // Each map gives one line, its name and then its packages joined as prose.
    for (const Dialogs::MapPackages& m : maps) lines << m.map + QStringLiteral(": ") + joinNames(m.packages);
    return lines.join(u'\n');
}

}  // namespace

QString missingPackages(const QList<Dialogs::MapPackages>& missing) {
    // Exactly one map uses the one-map sentence. An empty list falls through to the heading, with
    // nothing under it.
    if (missing.size() == 1) return missingPackages(missing.first().map, missing.first().packages);
    return QStringLiteral("These maps need packages that are neither in the game nor in any installed map: the game "
                          "will not load them.\n%1").arg(mapLines(missing));
}

QString installAnyway(const QList<Dialogs::MapPackages>& missing) {
    // The one-map sentence ends mid-line, so the question follows after a space. A list ends with
    // its last map's line, so the question starts on a new line.
    return missingPackages(missing) + (missing.size() == 1 ? QStringLiteral(" ") : QStringLiteral("\n")) +
           QStringLiteral("Install anyway?");
}

QString installFromCacheToo(const QList<Dialogs::MapPackages>& packages) {
    // One map uses the sentence form with "it"; an empty list gets the heading with no map lines
    // under it.
    if (packages.size() == 1) return installFromCacheToo(packages.first().map, packages.first().packages);
    return QStringLiteral("These maps need packages that are in your download cache:\n%1\nInstall them too?").arg(mapLines(packages));
}

QString uninstallAnyway(const QString& needingMap, const QStringList& packages, const QString& bringingMap) {
    // %1 and %3 each appear twice in the pattern, and arg() fills both places with the same name.
    return QStringLiteral("%1 needs %2, which only %3 brought. Uninstall %3 anyway? %1 will not load.")
        .arg(needingMap, joinNames(packages), bringingMap);
}

QString replaceSavedArchive(const QString& name, const QString& lyingIn) {
    // An empty lyingIn leaves out the sentence about where the archive lies, so %2 is filled with
    // nothing.
    const QString where =
        lyingIn.isEmpty() ? QString() : QStringLiteral(" It lies in %1.").arg(QDir::toNativeSeparators(QDir::cleanPath(lyingIn)));
    return QStringLiteral("An archive named %1 is already in your saved-maps folder.%2\nReplace it?").arg(name, where);
}

}  // namespace questions
