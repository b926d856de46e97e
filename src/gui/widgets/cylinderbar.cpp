/*
 * Implements the cylinder bar. The setters keep min_ <= position_ <= max_ and choose between an
 * immediate repaint, a scheduled update or nothing at all. A position change repaints only when
 * drawnLength or percent actually moves; both are scaled in integers against the current range.
 * paintEvent draws its layers in a fixed order, each covering the one before: the frame and bevel,
 * the empty tube in a darkened button colour, the filled part, then the text over a grey shadow.
 */
#include "widgets/cylinderbar.h"

#include "widgets/widgets.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {
// Black back border and a two-pixel raised bevel around the tube.
constexpr int BorderWidth = 1;
constexpr int BevelWidth = 2;
}

CylinderBar::CylinderBar(QWidget* parent) : QWidget(parent) {
    // paintFrame fills the whole rect before anything else is drawn, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Bold 12-pixel Arial, grown with the desktop font.
    QFont text = widgets::pixelFont(QFont(QStringLiteral("Arial")), 12);
    text.setStyleHint(QFont::SansSerif);
    text.setBold(true);
    setFont(text);
    // Starts at the 230 x 30 size hint until a layout or caller sets another size.
    resize(sizeHint());
}

void CylinderBar::setMin(int value) {
    min_ = value;
    // Max is raised before the clamp because std::clamp needs min_ <= max_. Example: with 0 ..
    // 100, setMin(150) makes Max 150 and moves Position to 150.
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    // Only scheduled, unlike setPosition, which may repaint at once.
    update();
}

void CylinderBar::setMax(int value) {
    max_ = value;
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
    update();
}

void CylinderBar::setPosition(int value) {
    const int clamped = std::clamp(value, min_, max_);
    // Example: with a 0 .. 1000 range and a 224-pixel tube, going from 10 to 11 keeps percent at 1
    // and length at 2, so nothing is redrawn.
    if (clamped == position_) return;
    const int oldLength = drawnLength();
    const int oldPercent = percent();
    position_ = clamped;
    if (drawnLength() != oldLength || percent() != oldPercent) redrawNow();
}

void CylinderBar::setText(const QString& value) {
    if (value == text_) return;
    text_ = value;
    redrawNow();
}

void CylinderBar::setTextDone(const QString& value) {
    if (value == textDone_) return;
    textDone_ = value;
    redrawNow();
}

void CylinderBar::setShowText(bool value) {
    if (value == showText_) return;
    showText_ = value;
    update();
}

void CylinderBar::setForeColor(const QColor& value) {
    if (value == foreColor_) return;
    foreColor_ = value;
    update();
}

void CylinderBar::stepIt() {
    // The sum is taken in 64 bits so that position_ + step_ cannot overflow int. Example: 0 ..
    // 100, step 30, position 90 gives 120, so Position becomes 100, or 0 without StopAtMax.
    const qint64 next = qint64(position_) + step_;
    if (next > max_)
        setPosition(stopAtMax_ ? max_ : min_);
    else
        setPosition(int(std::max<qint64>(next, min_)));
}

int CylinderBar::percentFor(int position) const {
    if (max_ <= min_) return 0;
    // Truncates, so 0 .. 3 at 2 gives 200 / 3 = 66.
    return int((qint64(position) - min_) * 100 / (qint64(max_) - min_));
}

int CylinderBar::percent() const { return percentFor(position_); }

QString CylinderBar::shownText() const {
    if (!showText_) return {};
    const int shown = percent();
    // Otherwise the number is followed by Text, as in "42%".
    if (shown >= 100 && !textDone_.isEmpty()) return textDone_;
    return QString::number(shown) + text_;
}

QRect CylinderBar::tubeRect() const {
    // One pixel of border plus two of bevel on every side, so 230 x 30 leaves a 224 x 24 tube.
    const int inset = BorderWidth + BevelWidth;
    return rect().adjusted(inset, inset, -inset, -inset);
}

int CylinderBar::lengthFor(int position) const {
    if (max_ <= min_) return 0;
    // A widget too small for its frame gives a negative width; it counts as 0, which gives no
    // fill.
    const qint64 width = std::max(0, tubeRect().width());
    return int((qint64(position) - min_) * width / (qint64(max_) - min_));
}

int CylinderBar::drawnLength() const { return lengthFor(position_); }

// The commands that drive the bar do not return to the event loop while they work, so a change that
// must be seen is painted straight away rather than scheduled.
void CylinderBar::redrawNow() {
    // A hidden widget cannot paint, so it is only given a scheduled update for when it is shown.
    if (isVisible())
        repaint();
    else
        update();
}

void CylinderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter);
    const QRect tube = tubeRect();
    // Six pixels or less in height leaves no tube, so only the frame is drawn and the text is left
    // out.
    if (tube.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    paintTube(painter, tube, palette().color(QPalette::Button).darker(115));
    const int length = drawnLength();
    // The fill starts at the tube's left edge. Its own cap closes it at the fill's right end.
    if (length > 0) paintTube(painter, QRectF(tube.left(), tube.top(), length, tube.height()), foreColor_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintText(painter);
}

void CylinderBar::paintFrame(QPainter& painter) const {
    const QRect all = rect();
    painter.fillRect(all, palette().color(QPalette::Button));
    painter.setPen(Qt::black);
    // Shrunk by one so that the one-pixel outline stays inside the widget.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    for (int i = 0; i < BevelWidth; ++i) {
        // Each bevel ring is one pixel further in, light on the top and left and dark on the
        // bottom and right, which makes it look raised.
        const QRect r = all.adjusted(BorderWidth + i, BorderWidth + i, -BorderWidth - i - 1, -BorderWidth - i - 1);
        painter.setPen(light);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}

// A tube lit from above: dark rim, bright highlight a quarter down, the colour itself, deep shadow below;
// the right end is closed by an elliptic cap.
void CylinderBar::paintTube(QPainter& painter, const QRectF& area, const QColor& colour) const {
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.0, colour.darker(170));
    shade.setColorAt(0.25, colour.lighter(160));
    shade.setColorAt(0.5, colour);
    shade.setColorAt(1.0, colour.darker(250));
    painter.fillRect(area, shade);

    // The cap is a third of the height, or less for a short fill. Example: a 24-pixel tube gives
    // an 8-pixel cap, and a 5-pixel fill gives a 5-pixel cap.
    const qreal capWidth = std::min(area.width(), area.height() / 3.0);
    if (capWidth < 2) return;
    QLinearGradient capShade(area.topLeft(), area.bottomLeft());
    capShade.setColorAt(0.0, colour.darker(130));
    capShade.setColorAt(0.4, colour.lighter(120));
    capShade.setColorAt(1.0, colour.darker(200));
    painter.setPen(QPen(colour.darker(220), 1));
    painter.setBrush(capShade);
    // Inset by half a pixel so that the one-pixel outline stays inside the area.
    painter.drawEllipse(QRectF(area.right() - capWidth, area.top(), capWidth, area.height()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void CylinderBar::paintText(QPainter& painter) const {
    const QString shown = shownText();
    if (shown.isEmpty()) return;
    painter.setFont(font());
    const QRect area = tubeRect();
    // The grey copy, one pixel down and right, is drawn first so the black text sits on top of it.
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(area.translated(1, 1), Qt::AlignCenter, shown);
    painter.setPen(Qt::black);
    painter.drawText(area, Qt::AlignCenter, shown);
}
