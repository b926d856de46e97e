/*
 * Reads the gzip-compressed map fixture once through libarchive and keeps the unpacked bytes in a
 * function-local static, so later calls reuse them. It also returns the fixed list of package
 * names the map needs.
 */
#include "support/real_map.h"

#include <archive.h>
#include <archive_entry.h>

QByteArray realTorpedoMap() {
    // The lambda runs only on the first call. A failed open or header read leaves out empty, and
    // that empty array is what stays cached.
    static const QByteArray bytes = [] {
        QByteArray out;
        archive* a = archive_read_new();
        archive_read_support_filter_gzip(a);
        // The raw format treats the whole gunzipped stream as a single entry, so one header read
        // reaches the entire map.
        archive_read_support_format_raw(a);
        const QByteArray path = QByteArray(TARROW_TEST_DATA_DIR) + "/real/UWRM-Torpedo.ut2.gz";
        archive_entry* e = nullptr;
        if (archive_read_open_filename(a, path.constData(), 1 << 16) == ARCHIVE_OK &&
            archive_read_next_header(a, &e) == ARCHIVE_OK) {
            // Reads 64 KiB at a time until archive_read_data returns 0 at the end or a negative
            // value on error; bytes read before an error stay in out.
            QByteArray buf(1 << 16, '\0');
            la_ssize_t n;
            while ((n = archive_read_data(a, buf.data(), size_t(buf.size()))) > 0) out.append(buf.constData(), qsizetype(n));
        }
        archive_read_free(a);
        return out;
    }();
    return bytes;
}

QStringList realTorpedoNeeds() {
    return {"awcity", "BonusPack", "Core", "Desp_SMS-Tex", "EmitterTextures", "Engine", "EpicParticles", "Gameplay",
            "HumanoidArchitecture", "HumanoidHardware", "lavaskyX", "ParticleMeshes", "Pipe_Static", "SG_LO_meshes",
            "SG_Lost_Outpost", "Shiptech", "UnWheel", "UnWheelAds", "UnWheelJumper", "WeaponSounds", "X_AW-Convert",
            "X_SG_LO_meshes", "XEffects", "XGame_rc"};
}
