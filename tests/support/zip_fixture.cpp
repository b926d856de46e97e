/*
 * Writes ZIP fixtures with libzip and reads them back. makeZip creates a fresh archive and adds
 * each entry through addEntry; libzip writes everything only at zip_close. On any failure it
 * prints a warning and discards the handle, so no finished archive is left. readZip lists every
 * entry's name, method and encryption, and reads the data only for unencrypted entries.
 */
#include "support/zip_fixture.h"

#include <QFile>
#include <QtGlobal>

namespace {

bool addEntry(zip_t* za, const QPair<QString, QByteArray>& entry, const QByteArray& password, int encryption,
              int compression) {
    const QByteArray name = entry.first.toUtf8();
    // Only a name ending in '/' with no data becomes a folder entry; the same name with data is
    // added as a file.
    if (name.endsWith('/') && entry.second.isEmpty())
        return zip_dir_add(za, name.constData(), ZIP_FL_ENC_UTF_8) >= 0;

    // libzip reads the data at zip_close(), while the caller's entries are still alive.
    zip_source_t* src =
        zip_source_buffer(za, entry.second.constData(), static_cast<zip_uint64_t>(entry.second.size()), 0);
    if (!src) return false;
    const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
    // Until zip_file_add succeeds the source still belongs to this code and must be freed here;
    // afterwards the archive owns it.
    if (idx < 0) {
        zip_source_free(src);
        return false;
    }
    const auto index = static_cast<zip_uint64_t>(idx);
    // Returns without freeing the source: it now belongs to the archive, which the caller
    // discards.
    if (zip_set_file_compression(za, index, compression, 0) != 0) return false;
    if (!password.isEmpty()) {
        // ZIP_EM_NONE with a password falls back to traditional PKWARE, so a non-empty password
        // always encrypts.
        const auto method = static_cast<zip_uint16_t>(encryption == ZIP_EM_NONE ? ZIP_EM_TRAD_PKWARE : encryption);
        if (zip_file_set_encryption(za, index, method, password.constData()) != 0) return false;
    }
    return true;
}

}  // namespace

bool makeZip(const QString& path, const ZipEntries& entries, const QString& password, int encryption,
             int compression) {
    // Removed first, so no earlier file at path survives a failed write.
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        qWarning("makeZip: cannot create %s (libzip error %d)", qPrintable(path), err);
        return false;
    }
    const QByteArray pw = password.toUtf8();
    for (const auto& entry : entries) {
        if (!addEntry(za, entry, pw, encryption, compression)) {
            qWarning("makeZip: cannot add %s: %s", qPrintable(entry.first), zip_strerror(za));
            zip_discard(za);
            return false;
        }
    }
    if (zip_close(za) != 0) {
        qWarning("makeZip: cannot write %s: %s", qPrintable(path), zip_strerror(za));
        // A failed zip_close leaves the handle open, so it is discarded here.
        zip_discard(za);
        return false;
    }
    return true;
}

QList<ZipEntryInfo> readZip(const QString& path) {
    QList<ZipEntryInfo> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        // Entries whose stat fails are skipped, so the list can be shorter than the entry count.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        ZipEntryInfo info;
        info.name = QString::fromUtf8(st.name);
        info.compMethod = st.comp_method;
        info.encryption = st.encryption_method;
        if (st.encryption_method == ZIP_EM_NONE) {
            // Encrypted entries keep empty data, and so does an entry that cannot be opened.
            if (zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0)) {
                char buf[65536];
                zip_int64_t got;
                while ((got = zip_fread(zf, buf, sizeof buf)) > 0) info.data.append(buf, got);
                zip_fclose(zf);
            }
        }
        out << info;
    }
    // Discarded rather than closed, since nothing was changed.
    zip_discard(za);
    return out;
}
