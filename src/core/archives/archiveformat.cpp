/*
 * Holds the table of archive formats and the lookups built on it: by extension, by first bytes,
 * and the lists used in dialog filters and texts. It also defines how a Context answers password
 * requests, reusing the front's kept passwords before asking the caller. It defines the common
 * rules that turn listed entries into files: bare names for records, and entrynames' written names
 * for what extraction writes. Listing defers to its format's rules, or to these common ones when
 * it has no format.
 */
#include "archives/archiveformat.h"

#include "archives/rararchive.h"
#include "archives/sevenziparchive.h"
#include "archives/umodarchive.h"
#include "archives/ziparchive.h"
#include "platform/entrynames.h"

#include <QFile>

namespace archive {

const QList<const ArchiveFormat*>& formats() {
    // The order here is the order in which formatOfContent() and readerOf() try formats, and the
    // order of archiveExtensions() and formatNames().
    static const QList<const ArchiveFormat*> table{&zipFormat(), &rarFormat(), &sevenZipFormat(), &umodFormat()};
    return table;
}

const ArchiveFormat* formatOf(const QString& name) {
    // Asked for every name of the saved-maps folders and every record: the extensions are looked up once.
    static const QHash<QString, const ArchiveFormat*> byExtension = [] {
        // If two formats claimed one extension, the later one's insert would replace the earlier
        // one's.
        QHash<QString, const ArchiveFormat*> table;
        for (const ArchiveFormat* format : formats())
            for (const QString& ext : format->extensions()) table.insert(ext, format);
        return table;
    }();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension runs from the last dot and is lower-cased: "DM-Map.ZIP" looks up ".zip", and a
    // name with no dot gets no format.
    return dot < 0 ? nullptr : byExtension.value(name.mid(dot).toLower());
}

const ArchiveFormat* formatOfContent(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    for (const ArchiveFormat* format : formats()) {
        // A failed seek ends the search with no format, not with a guess from an unread position.
        if (!file.seek(0)) return nullptr;
        if (format->recognises(file)) return format;
    }
    return nullptr;
}

QStringList archiveExtensions() {
    QStringList out;
    for (const ArchiveFormat* format : formats()) out << format->extensions();
    return out;
}

QStringList nameFilters() {
    QStringList out;
    for (const QString& ext : archiveExtensions()) out << u'*' + ext;
    return out;
}

QString formatNames() {
    QStringList names;
    for (const ArchiveFormat* format : formats()) names << format->name();
    // With one name, joining gives just that name; with none, it gives an empty text.
    if (names.size() < 2) return names.join(QString());
    const QString last = names.takeLast();
    // Names A, B and C come out as "A, B and C".
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// ---------------------------------------------------------------------------------------------------

QString Context::ask(const QString& archivePath) { return questions_ ? questions_->password(archivePath) : QString(); }

QString Context::password(const QString& archivePath) {
    if (known_) {
        // A kept password is returned without asking again.
        if (const auto it = known_->constFind(archivePath); it != known_->cend()) return *it;
    }
    const QString answer = ask(archivePath);
    // Only non-empty answers are kept, so an archive whose question was left unanswered is asked
    // about again on the next call.
    if (known_ && !answer.isEmpty()) known_->insert(archivePath, answer);
    return answer;
}

void Context::refused(const QString& archivePath) {
    // Dropping the kept password is what makes the next password() call ask the user again.
    if (known_) known_->remove(archivePath);
}

// ---------------------------------------------------------------------------------------------------

QString Entry::name() const {
    // Scans from the end, so "Maps\\DM-X.unr" gives "DM-X.unr"; a stored name with neither
    // separator is returned whole.
    for (qsizetype i = stored.size() - 1; i >= 0; --i)
        if (stored[i] == u'\\' || stored[i] == u':') return stored.mid(i + 1);
    return stored;
}

bool Entry::hasExtension() const {
    const QString file = name();
    const qsizetype dot = file.lastIndexOf(u'.');
    // A trailing dot does not count, so "readme." has no extension while "a.txt" does.
    return dot >= 0 && dot < file.size() - 1;
}

namespace {

QList<ListedFile> filesOf(const QList<Entry>& entries) {
    QList<ListedFile> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (entry.folder) continue;
        const QString bare = entry.name();
        // A stored name ending in a separator gives an empty bare name, and such entries are not
        // counted as files.
        if (bare.isEmpty() || bare == u"." || bare == u"..") continue;
        out.append({bare, entry.stored});
    }
    return out;
}

}  // namespace

QList<ListedFile> ArchiveFormat::writtenAs(const QList<Entry>& entries, entrynames::Layout layout) {
    using entrynames::Kind;
    QList<ListedFile> out;
    out.reserve(entries.size());
    for (const Entry& entry : entries) {
        // An entry marked as both a folder and a link is treated as a folder.
        const Kind kind = entry.folder ? Kind::Folder : entry.link ? Kind::Link : Kind::File;
        const QString name = entrynames::writtenName(entry.stored, kind, layout);
        // An empty name means entrynames writes nothing for that entry, so it is left out of what
        // extraction is said to write.
        if (!name.isEmpty()) out.append({name, entry.stored});
    }
    return out;
}

QList<ListedFile> ArchiveFormat::files(const QList<Entry>& entries) const { return filesOf(entries); }
QList<ListedFile> ArchiveFormat::writtenFiles(const QList<Entry>& entries) const {
    return writtenAs(entries, entrynames::Layout::WithFolders);
}

// A listing of no known format (a stand-in's) counts its files by the common rule.
QList<ListedFile> Listing::files() const { return format ? format->files(entries) : filesOf(entries); }
// Without a format, the written files follow the default rule, which keeps the stored folders.
QList<ListedFile> Listing::writtenFiles() const {
    return format ? format->writtenFiles(entries) : ArchiveFormat::writtenAs(entries, entrynames::Layout::WithFolders);
}

}  // namespace archive
