#pragma once
// The stored folders of an archive's entries, made below one extraction folder when the entries keep
// them. Each folder is walked part by part and no link is followed: a part that is a link, wherever it
// leads, refuses the entries below it, so nothing is made or written outside the extraction folder by
// way of a link planted inside it. A part that is a file, or a folder that cannot be made, is an error.
// The folders found ready are remembered, so the many entries of one folder walk it once.

#include <QSet>
#include <QString>

class StoredFolders {
public:
    explicit StoredFolders(const QString& base);   // the extraction folder; it exists

    enum class Outcome {
        Ready,     // the folder is there, inside the base (or is the base)
        Refused,   // it does not lie below the base, or a link is on the way: nothing is written there
        Failed,    // a folder on the way cannot be made (error says which)
    };
    // Makes the parts of folder (a path below the base, separators '/') that are missing.
    Outcome make(const QString& folder, QString* error);

private:
    QString base_;
    QSet<QString> ready_;
};
