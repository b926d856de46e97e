#include "platform/nametable.h"

#include <QFile>
#include <QHashFunctions>
#include <QString>
#include <QVarLengthArray>

#include <utility>

namespace fs {

namespace {

// A name in the block: its key, then the name itself unless the two are the same bytes.
struct Slot {
    quint32 at = 0;        // where the key starts in the block
    quint32 nameAt = 0;    // where the name starts (== at when it is its own key)
    quint32 keyLength = 0;
    quint32 nameLength = 0;
    size_t hash = 0;
};

constexpr quint32 kEmpty = 0xFFFFFFFFu;

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

struct NameTable::Data : QSharedData {
    QByteArray block;
    QList<Slot> entries;      // in the order added; a removed one is left unused
    QList<quint32> table;   // open addressing, linear probing: an index into entries, or kEmpty
    qsizetype count = 0;

    QByteArrayView keyAt(const Slot& s) const { return QByteArrayView(block.constData() + s.at, s.keyLength); }
    QByteArrayView nameAt(const Slot& s) const { return QByteArrayView(block.constData() + s.nameAt, s.nameLength); }

    // The position in table of the key, or of the empty place where it would go.
    qsizetype probe(QByteArrayView key, size_t hash) const {
        const qsizetype mask = table.size() - 1;
        for (qsizetype i = qsizetype(hash) & mask;; i = (i + 1) & mask) {
            const quint32 at = table[i];
            if (at == kEmpty) return i;
            const Slot& s = entries[at];
            if (s.hash == hash && keyAt(s) == key) return i;
        }
    }

    void grow() {
        QList<quint32> bigger(table.isEmpty() ? 64 : table.size() * 2, kEmpty);
        const qsizetype mask = bigger.size() - 1;
        for (const quint32 at : std::as_const(table)) {
            if (at == kEmpty) continue;
            qsizetype i = qsizetype(entries[at].hash) & mask;
            while (bigger[i] != kEmpty) i = (i + 1) & mask;
            bigger[i] = at;
        }
        table = std::move(bigger);
    }
};

NameTable::NameTable() : d_(new Data) {}
NameTable::~NameTable() = default;
NameTable::NameTable(const NameTable&) = default;
NameTable& NameTable::operator=(const NameTable&) = default;

QByteArray NameTable::keyOf(QByteArrayView name) {
    if (!isAscii(name)) return QFile::encodeName(QFile::decodeName(name.toByteArray()).toCaseFolded());
    QByteArray key(name.data(), name.size());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

bool NameTable::add(QByteArrayView name) {
    // An ASCII name is folded on the stack; only another name pays for a key of its own.
    QVarLengthArray<char, 256> folded;
    QByteArray other;
    QByteArrayView key;
    if (isAscii(name)) {
        folded.resize(name.size());
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char c = name[i];
            folded[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        key = QByteArrayView(folded.constData(), folded.size());
    } else {
        other = keyOf(name);
        key = other;
    }
    const size_t hash = qHash(key, 0);
    if (d_->table.isEmpty() || (d_->count + 1) * 2 > d_->table.size()) d_->grow();
    const qsizetype place = d_->probe(key, hash);
    if (const quint32 at = d_->table[place]; at != kEmpty) {
        const QByteArrayView there = d_->nameAt(d_->entries[at]);
        if (there == name) return false;
        if (name.compare(there) < 0) {   // the first in byte order answers
            Slot& s = d_->entries[at];
            s.nameAt = quint32(d_->block.size());
            s.nameLength = quint32(name.size());
            d_->block.append(name.data(), name.size());
        }
        return true;
    }
    Slot s;
    s.at = quint32(d_->block.size());
    s.keyLength = quint32(key.size());
    s.nameLength = quint32(name.size());
    s.hash = hash;
    d_->block.append(key.data(), key.size());
    s.nameAt = s.at;
    if (key != name) {
        s.nameAt = quint32(d_->block.size());
        d_->block.append(name.data(), name.size());
    }
    d_->table[place] = quint32(d_->entries.size());
    d_->entries.append(s);
    ++d_->count;
    return false;
}

QByteArrayView NameTable::find(QByteArrayView key) const {
    const Data& d = *d_;
    if (d.table.isEmpty()) return {};
    const quint32 at = d.table[d.probe(key, qHash(key, 0))];
    return at == kEmpty ? QByteArrayView() : d.nameAt(d.entries[at]);
}

bool NameTable::remove(QByteArrayView key) {
    const Data& c = *std::as_const(d_);
    if (c.table.isEmpty()) return false;
    qsizetype hole = c.probe(key, qHash(key, 0));
    if (c.table[hole] == kEmpty) return false;
    Data& d = *d_;   // shared no longer
    d.table[hole] = kEmpty;
    --d.count;
    // Moves back the names that probed past the hole, so that every name stays reachable.
    const qsizetype mask = d.table.size() - 1;
    for (qsizetype i = (hole + 1) & mask; d.table[i] != kEmpty; i = (i + 1) & mask) {
        const qsizetype home = qsizetype(d.entries[d.table[i]].hash) & mask;
        const bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (!movable) continue;
        d.table[hole] = d.table[i];
        d.table[i] = kEmpty;
        hole = i;
    }
    return true;
}

qsizetype NameTable::size() const { return std::as_const(d_)->count; }

}  // namespace fs
