/*
 * Draws a one-line text bar on standard error, rewriting it in place with a carriage return and an
 * erase to the end of the line. The bar has three modes: the window's single bar fed by position
 * values, a batch bar whose percent comes from which archive is being extracted or placed, and a
 * count bar fed by showCount. shownPercent_ suppresses redraws at an unchanged percent. ended_,
 * set by offerOk and tearDown, stops drawing until the next open. text_ is built even when drawing
 * is off.
 */
#include "cli/terminalprogress.h"

#include "platform/terminal.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {
// The bar is 30 characters wide between the brackets.
constexpr int kWidth = 30;
}

// Resets the state of one command, but leaves the batch alone.
void TerminalProgress::open() {
    offeredOk_ = false;
    ended_ = false;
    doneText_.clear();
    shownPercent_ = -1;
}

void TerminalProgress::setBatch(const QStringList& archives) {
    batch_ = archives;
    index_ = -1;
    placing_ = false;
}

// The install command extracts each archive, then places it: "Extracting..." starts the next archive.
int TerminalProgress::batchPercent() const {
    // The archives before the current one count as done, and placing counts as half. For example,
    // with 4 archives, index 1 and placing: 1.5 * 100 / 4 = 37 %.
    const double done = double(std::max<qsizetype>(index_, 0)) + (placing_ ? 0.5 : 0.0);
    return static_cast<int>(done * 100 / double(batch_.size()));
}

void TerminalProgress::setActionCaption(const QString& caption) {
    if (ended_) return;
    if (!batch_.isEmpty()) {
        if (caption == u"Extracting...") {
            // Clamped, so an extra "Extracting..." caption never moves past the last archive.
            index_ = std::min(index_ + 1, batch_.size() - 1);
            placing_ = false;
        } else {
            placing_ = true;
        }
        // Forces a redraw, because the label changes even when the percent does not.
        shownPercent_ = -1;
    }
    // Outside a batch, repeating the same caption redraws nothing.
    if (caption == caption_ && batch_.isEmpty()) return;
    caption_ = caption;
    shownPercent_ = -1;
    show(value());
}

// The command is done: the bar stands full until the next line printed (the done text) takes its place,
// and nothing the command reports later draws it again.
void TerminalProgress::offerOk() {
    offeredOk_ = true;
    // After tearDown, offerOk draws nothing.
    if (!ended_) show(100, true);
    ended_ = true;
}

void TerminalProgress::tearDown() {
    offeredOk_ = false;
    ended_ = true;
    clear();
}

void TerminalProgress::show(double value, bool full) {
    if (ended_) return;
    // In a batch, nothing is drawn until the first "Extracting..." except the full bar.
    if (!full && !batch_.isEmpty() && index_ < 0) return;   // the first archive has not started yet
    const bool batch = !batch_.isEmpty() && index_ >= 0;
    const int percent = full    ? 100
                        : batch ? batchPercent()
                                : static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0)));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    // Example: 37 % fills 37 * 30 / 100 = 11 characters.
    const int filled = percent * kWidth / 100;
    const QString label = full    ? QString()
                          : batch ? QStringLiteral("%1/%2 %3 %4")
                                        .arg(index_ + 1)
                                        .arg(batch_.size())
                                        .arg(batch_.at(index_), caption_.toLower())
                                  : caption_;
    text_ = QStringLiteral("[") + QString(filled, u'#') + QString(kWidth - filled, u' ') +
            QStringLiteral("] %1% ").arg(percent, 3) + label;
    if (!draw_) return;
    const QString bar = u'\r' + text_ + QStringLiteral("\x1b[K");
    terminal::write(terminal::Stream::Error, bar);
    drawn_ = true;
}

void TerminalProgress::showCount(int done, int total, const QString& name) {
    // A total of zero shows as full. Example: 12 of 300 gives 4 %, which fills 1 character.
    const int percent = total > 0 ? done * 100 / total : 100;
    const int filled = percent * kWidth / 100;
    text_ = QStringLiteral("[") + QString(filled, u'#') + QString(kWidth - filled, u' ') +
            QStringLiteral("] %1/%2 %3").arg(done).arg(total).arg(name);
    if (!draw_) return;
    terminal::write(terminal::Stream::Error, u'\r' + text_ + QStringLiteral("\x1b[K"));
    drawn_ = true;
}

// shownPercent_ is reset so the next show redraws the bar after it was erased.
void TerminalProgress::clear() {
    if (!drawn_) return;
    drawn_ = false;
    shownPercent_ = -1;
    terminal::write(terminal::Stream::Error, QStringLiteral("\r\x1b[K"));
}

}  // namespace cli
