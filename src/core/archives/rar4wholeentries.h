#pragma once
// RAR 4 entries decoded whole by libarchive, the quicker of our two RAR 4 decoders where it is exact.
//
// libunarr sets up and clears a 4 MiB window for every entry; libarchive sizes its window from the
// entry (twice the highest power of two in its unpacked size), so an archive of many small files comes
// out at about half the cost. libarchive 3.6 is only trusted with entries where it is known to be right:
// - not solid (it cannot continue a solid stream), and in an archive with no solid entry at all, so
//   libunarr never has to pick up a solid stream behind entries it did not decode;
// - not encrypted, not split over volumes, not a folder or a link;
// - stored, or packed by the RAR 2.9/3.x/4.x method (libarchive does not look at the version and would
//   decode older methods as this one);
// - an unpacked size from 1 byte to under 4 MiB: its window is then larger than the entry and never
//   wraps round (entries of 4 MiB and more wrap, and libarchive 3.6 gets the wrap wrong);
// - from a host system libarchive knows.
// An entry whose data starts with a PPMd block is left to libunarr, whose PPMd is a little quicker,
// except on a thread that decodes beside others (libunarr is kept to one thread).
// Every entry it decodes is checked here against the size and CRC of its header before a byte is
// handed out; when libarchive fails or the check does not hold, the caller decodes the entry with
// libunarr, so what is written never depends on which decoder ran.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace rar {

// What a RAR 4 file header says about its entry (the fields the choice of decoder depends on).
struct Rar4Header {
    quint16 flags = 0;
    quint8 hostOs = 0;
    quint8 unpVersion = 0;
    quint8 method = 0;
    qint64 unpSize = 0;
    bool isFolder = false;
    bool isLink = false;
};

// Whether libarchive may decode the entry (the archive's other entries aside: see solid above).
bool libarchiveDecodesWhole(const Rar4Header& h);

class Rar4WholeEntries {
public:
    // One entry libarchive is shown: its block (file header and data) and what its data must be.
    struct Entry {
        qint64 from = 0;
        qint64 to = 0;
        qint64 unpSize = 0;
        quint32 crc = 0;
    };

    // path: the archive; headersEnd: where its first file header starts (the blocks before it are
    // shown too); entries: in archive order. ppmdToo: PPMd entries are decoded here as well.
    Rar4WholeEntries(const QString& path, qint64 headersEnd, QList<Entry> entries, bool ppmdToo = false);
    ~Rar4WholeEntries();
    Rar4WholeEntries(const Rar4WholeEntries&) = delete;
    Rar4WholeEntries& operator=(const Rar4WholeEntries&) = delete;

    // Decodes entry number i of the list (i only grows) into out, which then holds exactly its bytes,
    // checked against its size and CRC. False when the entry is to be decoded otherwise: it starts
    // with PPMd (libunarr's PPMd is the quicker) unless ppmdToo, or libarchive failed on it or decoded it wrong, and
    // then every later entry is decoded otherwise too.
    bool decode(int i, std::vector<char>& out);

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace rar
