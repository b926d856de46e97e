#pragma once
// A look at a 7z archive's directory before the 7z reader gets it. The reader sizes its tables by the
// counts the directory declares (folders, packed streams, files) before it reads what they count, so a
// directory of a few bytes declaring fifty million folders makes it allocate gigabytes and spend minutes
// filling them. Every one of those items takes at least a byte (a file at least a bit) of the directory
// that follows its count: a count the rest of the directory cannot hold is refused here.
//
// Read: the start header (32 bytes), then the directory it points to, plain or packed, as far as the
// counts of its first stream description and of its file list. Nothing else is judged: what is not
// understood is left to the reader. Bounded by the file's real size and kMostRead bytes.

#include <QByteArray>
#include <QString>

namespace sevenzipcounts {

constexpr qint64 kMostRead = 1 << 20;   // of the directory, at most

// Why the directory's counts cannot be true; empty when they can (or the directory is not understood).
QString refusal(const QByteArray& start, const QByteArray& directory, qint64 directorySize);
// The same for the archive at path (empty also when the file cannot be read: the reader will say why).
QString refusalOf(const QString& path);

}  // namespace sevenzipcounts
