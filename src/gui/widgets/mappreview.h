#pragma once
// What a map says of itself, shown where the player chooses: its screenshot with its title, author and
// players (MapPreview), and where the window gets them (MapCatalogue: the package index of the program
// folder, read again when the database update has rewritten it).

#include "packages/packageindex.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

struct AppState;
class MapDatabase;
class QTabBar;

// One map as shown: its picture (null when it has none) and its lines (title, author, players).
struct MapCard {
    QString map;
    QImage picture;
    QString title, author, players;
    QString description;   // in the tooltip
    QStringList lines() const;
};

class MapCatalogue {
public:
    explicit MapCatalogue(const QString& programFolder);
    // The cards of the maps of a line of the install list (an archive's name) or of the uninstall list.
    QList<MapCard> forArchive(const AppState& state, const MapDatabase& maps, const QString& archiveName);
    QList<MapCard> forInstalledLine(const AppState& state, const MapDatabase& maps, const QString& line);

private:
    QList<MapCard> cardsOf(const AppState& state, const MapRecord& record);
    void refresh();

    QString path_;
    std::unique_ptr<packageindex::Index> index_;
    qint64 size_ = -1, modified_ = 0;
};

// A screenshot and its lines beneath it (tall areas) or beside it (wide ones), drawn in the space given;
// with several maps a row of tabs above chooses the one shown. Empty: shows nothing.
class MapPreview : public QWidget {
    Q_OBJECT
public:
    explicit MapPreview(QWidget* parent = nullptr);
    void setCards(const QList<MapCard>& cards);
    const QList<MapCard>& cards() const { return cards_; }
    // The card shown, or nullptr.
    const MapCard* shown() const;
    // Where the picture and each line are drawn (for the tests that check nothing is cut).
    QRect pictureRect() const;
    QList<QRect> lineRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect content() const;
    bool wide() const;
    QFont lineFont(qsizetype line) const;
    QTabBar* tabs_;
    QList<MapCard> cards_;
};
