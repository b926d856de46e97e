#include "cli/terminalprogress.h"

#include "platform/terminal.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {
constexpr int kWidth = 30;
}

void TerminalProgress::open() {
    offeredOk_ = false;
    doneText_.clear();
    shownPercent_ = -1;
}

void TerminalProgress::setActionCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    shownPercent_ = -1;
    show(value());
}

void TerminalProgress::offerOk() {
    offeredOk_ = true;
    clear();
}

void TerminalProgress::tearDown() {
    offeredOk_ = false;
    clear();
}

void TerminalProgress::show(double value) {
    if (!draw_) return;
    const int percent = static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0)));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    const int filled = percent * kWidth / 100;
    const QString bar = QStringLiteral("\r[") + QString(filled, u'#') + QString(kWidth - filled, u' ') +
                        QStringLiteral("] %1% ").arg(percent, 3) + caption_ + QStringLiteral("\x1b[K");
    terminal::write(terminal::Stream::Error, bar);
    drawn_ = true;
}

void TerminalProgress::clear() {
    if (!drawn_) return;
    drawn_ = false;
    shownPercent_ = -1;
    terminal::write(terminal::Stream::Error, QStringLiteral("\r\x1b[K"));
}

}  // namespace cli
