// RAR archives through our RAR layer: any file lists and extracts to a clear outcome, and nothing lands
// outside the extraction folder. RAR 4 entries are decoded by libarchive where it can and by libunarr
// otherwise: every file written from a RAR 4 archive is exactly what libunarr makes of its entry.
#include "archives/rararchive.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <unarr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

// Each file written under a plain (ASCII) entry name holds what libunarr decodes of an entry of that name.
bool sameAsLibunarr(const QString& archive, const QString& out) {
    ar_stream* stream = ar_open_file(QFile::encodeName(archive).constData());
    ar_archive* ar = stream ? ar_open_rar_archive(stream) : nullptr;
    QHash<QString, bool> matched;   // written file -> an entry of its name decodes to its bytes
    std::vector<char> bytes;
    while (ar && ar_parse_entry(ar)) {
        const char* name = ar_entry_get_name(ar);
        const QByteArray raw(name ? name : "");
        if (raw.isEmpty() || std::any_of(raw.begin(), raw.end(), [](char c) { return uchar(c) >= 0x80; })) continue;
        const QString path = QDir::cleanPath(out + QLatin1Char('/') + QString::fromLatin1(raw));
        const QFileInfo info(path);
        if (!path.startsWith(out + QLatin1Char('/')) || !info.isFile() || info.isSymLink()) continue;
        bool& same = matched[path];
        if (same || info.size() != qint64(ar_entry_get_size(ar))) continue;
        bytes.resize(ar_entry_get_size(ar));
        QFile f(path);
        same = bytes.empty() || ar_entry_uncompress(ar, bytes.data(), bytes.size()) && f.open(QIODevice::ReadOnly) &&
               f.readAll() == QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    if (ar) ar_close_archive(ar);
    if (stream) ar_close(stream);
    return std::all_of(matched.cbegin(), matched.cend(), [](bool same) { return same; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzzing::writeInput(QStringLiteral("input.rar"), data, size);
    const QString out = fuzzing::freshFolder(QStringLiteral("rarout/in"));
    RarArchive rar;
    rar.FileName = archive;
    rar.Directory = out;
    rar.Mode = DFRAR_LIST;
    int listed = 0;
    rar.OnFileProcessing = [&](const RarEntryHeader& h, int) {
        ++listed;
        (void)h.FileName.size();
    };
    rar.OnPassword = [](QString& password) { password.clear(); };
    (void)rar.Extract();
    rar.Mode = DFRAR_EXTRACT;
    rar.OverrideEvent = OR_EVENT;
    (void)rar.Extract();
    FUZZ_CHECK(fuzzing::onlyInside(out));
    if (size >= 7 && std::memcmp(data, "Rar!\x1A\x07\x00", 7) == 0) FUZZ_CHECK(sameAsLibunarr(archive, out));
    // Nothing was written beside the extraction folder.
    FUZZ_CHECK(QDir(fuzzing::scratch() + QStringLiteral("/rarout")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                                  QDir::Hidden)
                   == QStringList{QStringLiteral("in")});
    return 0;
}
