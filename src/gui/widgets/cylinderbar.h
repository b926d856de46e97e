#pragma once
// A horizontal cylinder progress bar: a shaded tube filled up to Position in the fore colour, with the
// percentage (or the done text) written over it.

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

class CylinderBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Min READ min WRITE setMin)
    Q_PROPERTY(int Max READ max WRITE setMax)
    Q_PROPERTY(int Position READ position WRITE setPosition)
    Q_PROPERTY(int Step READ step WRITE setStep)
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QString TextDone READ textDone WRITE setTextDone)
    Q_PROPERTY(bool ShowText READ showText WRITE setShowText)
    Q_PROPERTY(bool StopAtMax READ stopAtMax WRITE setStopAtMax)
    Q_PROPERTY(QColor ForeColor READ foreColor WRITE setForeColor)

public:
    explicit CylinderBar(QWidget* parent = nullptr);

    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    int step() const { return step_; }
    QString text() const { return text_; }
    QString textDone() const { return textDone_; }
    bool showText() const { return showText_; }
    bool stopAtMax() const { return stopAtMax_; }
    QColor foreColor() const { return foreColor_; }

    // Min and Max keep Min <= Max (moving the other end when needed) and clamp Position again.
    void setMin(int value);
    void setMax(int value);
    // Clamped into Min .. Max; the bar is redrawn at once when its length or its percentage changes.
    void setPosition(int value);
    void setStep(int value) { step_ = value; }
    void setText(const QString& value);
    void setTextDone(const QString& value);
    void setShowText(bool value);
    void setStopAtMax(bool value) { stopAtMax_ = value; }
    void setForeColor(const QColor& value);

    // Moves Position on by Step; past Max it stops at Max (StopAtMax) or starts again from Min.
    void stepIt();

    // Whole-number percentage of Position between Min and Max (rounded down; 0 for an empty range).
    int percent() const;
    // What the bar shows: the percentage followed by Text, or TextDone at 100% when it is not empty;
    // nothing when ShowText is off.
    QString shownText() const;
    // Length in pixels of the filled part of the tube at the current size.
    int drawnLength() const;

    QSize sizeHint() const override { return {230, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect tubeRect() const;
    int lengthFor(int position) const;
    int percentFor(int position) const;
    void redrawNow();
    void paintFrame(QPainter& painter) const;
    void paintTube(QPainter& painter, const QRectF& area, const QColor& colour) const;
    void paintText(QPainter& painter) const;

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 1;
    QString text_ = QStringLiteral("%");
    QString textDone_;
    bool showText_ = true;
    bool stopAtMax_ = true;
    QColor foreColor_ = Qt::blue;
};
