#include "state/gamefiles.h"

#include <array>

namespace gamefiles {

namespace {

const std::array<Row, 13> kRows = {{
    {u".ukx", &FolderLayout::animations, 1, true, u"Animations"},
    {u".ka", &FolderLayout::karmaData, 2, true, u"KarmaData"},
    {u".ut2", &FolderLayout::maps, 3, true, u"Maps"},
    {u".ogg", &FolderLayout::music, 4, true, u"Music"},
    {u".uax", &FolderLayout::sounds, 5, true, u"Sounds"},
    {u".usx", &FolderLayout::staticMeshes, 6, true, u"StaticMeshes"},
    {u".utx", &FolderLayout::textures, 7, true, u"Textures"},
    {u".u", &FolderLayout::system, 8, true, u"System"},
    {u".int", &FolderLayout::system, 8, true, u"System"},
    {u".jpg", &FolderLayout::help, 0, false, u"Help"},
    {u".gif", &FolderLayout::help, 0, false, u"Help"},
    {u".hlp", &FolderLayout::help, 0, false, u"Help"},
    {u".txt", &FolderLayout::help, 0, false, u"Help"},
}};

}  // namespace

std::span<const Row> rows() { return kRows; }

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

namespace {

// The row of a file name by its extension, ignoring case; nullptr when no row takes it.
const Row* rowFor(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return nullptr;
    const QStringView ext = QStringView(fileName).mid(dot);
    for (const Row& row : kRows)
        if (ext.compare(QStringView(row.extension), Qt::CaseInsensitive) == 0) return &row;
    return nullptr;
}

}  // namespace

QString folderFor(const FolderLayout& layout, const QString& fileName) {
    const Row* row = rowFor(fileName);
    return row && row->counted ? layout.*row->folder : QString();
}

// Qt folds one character at a time (simple case folding), as the Windows file system compares names:
// "ß" stays "ß", "Š" and "š" are one letter.
bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString nameKey(const QString& name) {
    // Most names are plain ASCII, where folding is lowering A to Z: done here without Qt's table walk,
    // and without a copy when nothing changes.
    bool upper = false;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) return name.toCaseFolded();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper) return name;
    QString key = name;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return key;
}

bool isMergedList(const QString& name) {
    if (!name.endsWith(u".int", Qt::CaseInsensitive)) return false;
    const QString lower = name.toLower();
    return lower.contains(u"xplayers") || lower.contains(u"xweapons") || lower.contains(u"xmaps");
}

}  // namespace gamefiles
