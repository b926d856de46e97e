#pragma once
// The folders an archive's entries are written into when they keep their stored folders, made below one
// extraction folder. Each folder is walked part by part and no link is followed: a part that is a link,
// wherever it leads, refuses the entry, so nothing is made or written outside the extraction folder by way
// of a link planted inside it. A part that is a file, or a folder that cannot be made, is an error. The
// folders found ready are remembered, so the many entries of one folder walk it once.

#include <QSet>
#include <QString>

class EntryFolders {
public:
    explicit EntryFolders(const QString& base);   // the extraction folder; it exists

    enum class Outcome {
        Ready,     // the target's folders are there, inside the base
        Refused,   // the target does not lie below the base, or a link is on the way: not written
        Failed,    // a folder on the way cannot be made (error says which)
    };
    // Makes the folders of target (a path below the base, separators '/') that are missing.
    Outcome prepare(const QString& target, QString* error);

private:
    QString base_;
    QSet<QString> ready_;
};
