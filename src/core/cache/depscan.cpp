#include "cache/depscan.h"

#include "platform/encoding.h"
#include "platform/fs.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace depscan {

namespace {

constexpr unsigned char Marker = 0x10;
constexpr int HeadSize = 5;       // 0x10, any, 4 or 7, any, length
constexpr int MaxNameLength = 50;
constexpr qint64 LongestRecord = HeadSize + MaxNameLength;

// How often each candidate name (as the file's bytes) stands for a cached file.
QHash<QByteArray, int> candidateTable(const QStringList& gameNames) {
    QHash<QByteArray, int> table;
    for (const QString& gameName : gameNames) {
        const QString name = withoutExtension(gameName);
        const QByteArray bytes = cp1252::encode(name);
        if (bytes.isEmpty() || bytes.size() > MaxNameLength || cp1252::decode(bytes) != name) continue;
        ++table[bytes];
    }
    return table;
}

// The search bar: a tenth per candidate, shown as a whole percent; told only when that changes.
class SearchBar {
public:
    explicit SearchBar(const std::function<void(int)>& progress) : progress_(progress) {}
    void step() {
        if (shown_ == 100) return;
        value_ += 0.1;
        const int shown = static_cast<int>(std::clamp(std::nearbyint(value_), 0.0, 100.0));
        if (shown == shown_) return;
        shown_ = shown;
        if (progress_) progress_(shown);
    }

private:
    const std::function<void(int)>& progress_;
    double value_ = 0;
    int shown_ = 0;
};

// The bytes of the file in a window that slides forward; what has not been looked at yet is kept when
// the next piece is read behind it.
class Window {
public:
    Window(fs::InputFile& file, qint64 chunkSize)
        : file_(file), chunk_(std::max<qint64>(chunkSize, 1)), buf_(static_cast<size_t>(chunk_ + LongestRecord)) {}

    const unsigned char* data() const { return buf_.data(); }
    qint64 size() const { return len_; }
    bool atEnd() const { return eof_; }
    const QString& error() const { return error_; }

    // Drops the bytes before `from` and reads the next piece behind the rest. False on a read error.
    bool refill(qint64 from) {
        const qint64 rest = len_ - from;
        if (rest > 0 && from > 0) std::memmove(buf_.data(), buf_.data() + from, static_cast<size_t>(rest));
        len_ = rest;
        const qint64 room = static_cast<qint64>(buf_.size()) - len_;
        const qint64 n = file_.read(reinterpret_cast<char*>(buf_.data()) + len_, room, &error_);
        if (n < 0) return false;
        len_ += n;
        if (n < room) eof_ = true;
        return true;
    }

private:
    fs::InputFile& file_;
    qint64 chunk_;
    std::vector<unsigned char> buf_;
    qint64 len_ = 0;
    bool eof_ = false;
    QString error_;
};

}  // namespace

QString withoutExtension(const QString& gameName, int removed) {
    const qsizetype dot = gameName.indexOf(u'.');
    if (dot < 0) return gameName;
    QString name = gameName;
    name.remove(dot, removed);
    return name;
}

bool scan(const QString& path, const QStringList& gameNames, QStringList& found, QString* error,
          const std::function<void(int)>& progress, qint64 chunkSize) {
    found.clear();
    fs::InputFile file;
    if (!file.open(path, error)) return false;
    const QHash<QByteArray, int> candidates = candidateTable(gameNames);
    SearchBar bar(progress);
    Window window(file, chunkSize);
    const auto readError = [&window, error] {
        if (error) *error = window.error();
        return false;
    };
    if (!window.refill(0)) return readError();
    qint64 p = 0;
    for (;;) {
        const unsigned char* base = window.data();
        const qint64 len = window.size();
        const void* hit = p < len ? std::memchr(base + p, Marker, static_cast<size_t>(len - p)) : nullptr;
        if (!hit) {
            if (window.atEnd()) break;
            if (!window.refill(len)) break;  // read error: reported below
            p = 0;
            continue;
        }
        p = static_cast<const unsigned char*>(hit) - base;
        // A record that may reach past the bytes at hand is looked at again once the next piece is read.
        if (!window.atEnd() && len - p < LongestRecord) {
            if (!window.refill(p)) break;
            p = 0;
            continue;
        }
        bar.step();
        const qint64 avail = len - p;
        if (avail < 3) break;  // the flag bytes run past the end of the file
        const unsigned char flag = base[p + 2];
        if (flag != 4 && flag != 7) {
            p += 3;
            continue;
        }
        if (avail < HeadSize) break;
        const int n = int(base[p + 4]) - 1;
        if (n > MaxNameLength) break;
        if (n <= 0) {
            p += HeadSize;
            continue;
        }
        if (avail < HeadSize + n) break;  // the name runs past the end of the file
        const char* name = reinterpret_cast<const char*>(base + p + HeadSize);
        const QByteArray bytes(name, std::find(name, name + n, '\0') - name);
        const auto it = candidates.constFind(bytes);
        if (it != candidates.constEnd()) {
            const QString name = cp1252::decode(bytes);
            for (int i = 0; i < it.value(); ++i) found << name;
        }
        p += HeadSize + n;
    }
    return window.error().isEmpty() || readError();
}

}  // namespace depscan
