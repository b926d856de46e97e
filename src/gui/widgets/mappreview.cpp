/*
 * Builds map cards for a database record and lays the chosen card out on screen. MapCatalogue
 * reloads the package index only when the index file's size or time has changed. It takes cards
 * from the index's maps and, for an installed record the index has nothing for, reads the map
 * files in the game's maps folder. MapPreview keeps the cards and shows tabs only for more than
 * one card. pictureRect and lineRects give the geometry that paintEvent draws with.
 */
#include "widgets/mappreview.h"

#include "database/mapdatabase.h"
#include "database/maplists.h"
#include "packages/catalogue.h"
#include "packages/needs.h"
#include "packages/texture.h"
#include "platform/fs.h"
#include "state/appstate.h"

#include <QPainter>
#include <QTabBar>

QStringList MapCard::lines() const {
    QStringList out;
    for (const QString& l : {title, author, players})
        if (!l.isEmpty()) out << l;
    return out;
}

// path_ is the index file inside the program folder.
MapCatalogue::MapCatalogue(const QString& programFolder)
    : path_(programFolder + QStringLiteral("/") + packageindex::fileName()) {}

void MapCatalogue::refresh() {
    qint64 size = -1, modified = 0;
    packageindex::stampOf(path_, size, modified);
    // The first call always loads, because index_ is still null.
    if (index_ && size == size_ && modified == modified_) return;
    // The folder is the path with "/" and the file name cut off again, which is the program folder
    // given to the constructor.
    index_ = std::make_unique<packageindex::Index>(path_.left(path_.size() - packageindex::fileName().size() - 1));
    index_->load();
    // The stamp is stored after the load so the next refresh compares against the file just read.
    size_ = size;
    modified_ = modified;
}

namespace {

MapCard cardOf(const QString& map, const QString& title, const QString& author, int playersMin, int playersMax,
               const QString& description, const texture::Mip& mip) {
    MapCard card;
    card.map = map;
    card.title = title;
    card.description = description;
    // An empty author gives no line at all.
    card.author = author.isEmpty() ? QString() : QStringLiteral("by ") + author;
    // Only when either bound is positive: 2 and 2 give "2 players", while 2 and 8 give "2-8
    // players".
    if (playersMin > 0 || playersMax > 0)
        card.players = playersMin == playersMax ? QStringLiteral("%1 players").arg(playersMin)
                                                : QStringLiteral("%1-%2 players").arg(playersMin).arg(playersMax);
    QByteArray rgba;
    // The picture is set only when there is a mip and decode returns an empty string; otherwise it
    // stays null.
    if (!mip.isNull() && texture::decode(mip, rgba).isEmpty())
        card.picture = QImage(reinterpret_cast<const uchar*>(rgba.constData()), mip.width, mip.height, QImage::Format_RGBA8888)
                           .copy();
    return card;
}

}  // namespace

QList<MapCard> MapCatalogue::cardsOf(const AppState& state, const MapRecord& record) {
    QList<MapCard> out;
    // index_ is dereferenced here, so refresh must have run first; both public callers call it
    // before cardsOf.
    const QList<packageindex::Found> found = packageindex::mapsOf(state, record, *index_);
    for (const packageindex::Found& f : found) {
        const packageindex::Map& m = *f.map;
        out << cardOf(m.name(), m.title, m.author, m.playersMin, m.playersMax, m.description, index_->screenshot(m));
    }
    // A map installed since the last update is read where the game has it (a seek to its summary).
    if (found.isEmpty() && record.installed == 1) {
        const QString maps = fs::resolve(state.layout.maps);
        for (const QString& file : record.files) {
            // Only plain map file names are joined onto the maps folder; any other entry in the
            // record's files is passed over.
            if (!packagereader::isMapName(file) || !fs::isPlainName(file)) continue;
            const catalogue::MapInfo info = catalogue::readFile(fs::resolve(maps + file));
            // A file that cannot be read adds no card.
            if (info.ok())
                out << cardOf(needs::packageStem(file), info.title, info.author, info.playersMin, info.playersMax,
                              info.description, info.screenshot);
        }
    }
    // Cards with neither a picture nor a line are dropped, so such a record leaves the preview
    // empty and hidden.
    out.removeIf([](const MapCard& c) { return c.picture.isNull() && c.lines().isEmpty(); });
    return out;
}

QList<MapCard> MapCatalogue::forArchive(const AppState& state, const MapDatabase& maps, const QString& archiveName) {
    QList<MapRecord> table;
    // A database that fails to load gives no cards and leaves the index unread.
    if (!maps.load(table, nullptr)) return {};
    refresh();
    for (const MapRecord& r : std::as_const(table))
        if (r.installed != 1 && r.archive_name == archiveName) return cardsOf(state, r);
    return {};
}

QList<MapCard> MapCatalogue::forInstalledLine(const AppState& state, const MapDatabase& maps, const QString& line) {
    QList<MapRecord> table;
    if (!maps.load(table, nullptr)) return {};
    refresh();
    QList<MapCard> out;
    for (const MapRecord& r : std::as_const(table))
        if (r.installed == 1 && maplists::uninstallLine(r.archive_name) == line) out += cardsOf(state, r);
    return out;
}

MapPreview::MapPreview(QWidget* parent) : QWidget(parent), tabs_(new QTabBar(this)) {
    tabs_->setObjectName(QStringLiteral("MapTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    // The tab bar stays hidden until setCards finds more than one card.
    tabs_->setVisible(false);
    // Choosing another tab repaints; qOverload selects the update() that takes no arguments.
    connect(tabs_, &QTabBar::currentChanged, this, qOverload<>(&QWidget::update));
    setVisible(false);
}

void MapPreview::setCards(const QList<MapCard>& cards) {
    cards_ = cards;
    // Removing and adding tabs would otherwise emit currentChanged again and again.
    const QSignalBlocker quiet(tabs_);
    while (tabs_->count()) tabs_->removeTab(0);
    for (const MapCard& c : cards_) tabs_->addTab(c.map);
    tabs_->setCurrentIndex(0);
    // With one card there are no tabs and content starts at the top.
    tabs_->setVisible(cards_.size() > 1);
    // Set here as well as in resizeEvent because the tab bar's height depends on the tabs just
    // added.
    tabs_->setGeometry(0, 0, width(), tabs_->sizeHint().height());
    setVisible(!cards_.isEmpty());
    QStringList tip;
    // Each card contributes its lines and description, one per line. trimmed() removes the
    // trailing newline left by an empty description, and cards are separated by a blank line.
    for (const MapCard& c : cards_) tip << (c.lines() + QStringList{c.description}).join(u'\n').trimmed();
    setToolTip(tip.join(QStringLiteral("\n\n")));
    update();
}

const MapCard* MapPreview::shown() const {
    if (cards_.isEmpty()) return nullptr;
    // The tab index is clamped, so it always picks an existing card.
    return &cards_[std::clamp(tabs_->currentIndex(), 0, int(cards_.size() - 1))];
}

void MapPreview::resizeEvent(QResizeEvent* event) {
    tabs_->setGeometry(0, 0, width(), tabs_->sizeHint().height());
    QWidget::resizeEvent(event);
}

QRect MapPreview::content() const {
    // A two-pixel gap below the tabs when they are shown.
    const int top = tabs_->isVisible() ? tabs_->height() + 2 : 0;
    return rect().adjusted(0, top, 0, 0);
}

// Tall: the picture on top at the width given (at most as high as three lines leave), the lines under it.
// Wide: the picture at the left at the height given (half the width at most), the lines beside it. A line
// too long for its width wraps.
QRect MapPreview::pictureRect() const {
    const MapCard* card = shown();
    if (!card || card->picture.isNull()) return {};
    const QRect area = content();
    const QFontMetrics fm(font());
    // In the tall layout the picture leaves room for three lines plus 4 pixels.
    const int linesHeight = 3 * fm.lineSpacing() + 4;
    const double aspect = double(card->picture.width()) / card->picture.height();
    QSize size;
    if (wide()) {
        // Example: a 400 x 100 area and a 256 x 128 picture (aspect 2) give w = min(200, 200), so
        // the picture is 200 x 100.
        const int w = std::min(int(area.height() * aspect), area.width() / 2);
        size = QSize(w, int(w / aspect));
    } else {
        // Example: a 200 x 300 area, aspect 2 and 52 pixels of lines give h = min(100, 248) = 100,
        // a 200 x 100 picture centred across the width.
        const int h = std::max(0, std::min(int(area.width() / aspect), area.height() - linesHeight));
        size = QSize(int(h * aspect), h);
    }
    return QRect(area.topLeft() + QPoint(wide() ? 0 : (area.width() - size.width()) / 2, 0), size);
}

bool MapPreview::wide() const {
    const QRect area = content();
    // Wide means more than twice as wide as high.
    return area.width() > 2 * area.height();
}

QFont MapPreview::lineFont(qsizetype i) const {
    QFont f = font();
    const MapCard* card = shown();
    // Only the first line is bold, and only when it is the title; lines() skips an empty title.
    f.setBold(i == 0 && card && !card->title.isEmpty());
    return f;
}

QList<QRect> MapPreview::lineRects() const {
    QList<QRect> out;
    const MapCard* card = shown();
    if (!card) return out;
    const QRect area = content();
    const QRect pic = pictureRect();
    // Wide without a picture puts the lines at the top left at full width.
    const bool beside = wide() && !pic.isNull();
    // The lines start 5 pixels below the picture, or 8 pixels to its right when beside it.
    int top = beside || pic.isNull() ? area.top() : pic.bottom() + 5;
    const int left = beside ? pic.right() + 8 : area.left();
    const int width = area.right() - left + 1;
    const QStringList lines = card->lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QFontMetrics fm(lineFont(i));
        // Measured in the line's own font at the available width; 10000 only bounds the height.
        const int h = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, lines[i]).height();
        out << QRect(left, top, width, h);
        top += h;
    }
    return out;
}

void MapPreview::paintEvent(QPaintEvent*) {
    const MapCard* card = shown();
    if (!card) return;
    QPainter p(this);
    const QRect pic = pictureRect();
    if (!pic.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(pic, card->picture);
        p.setPen(palette().color(QPalette::Dark));
        // The border is drawn over the picture's outermost pixels.
        p.drawRect(pic.adjusted(0, 0, -1, -1));
    }
    const QStringList lines = card->lines();
    const QList<QRect> rects = lineRects();
    p.setPen(palette().color(QPalette::WindowText));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        p.setFont(lineFont(i));
        // rects[i] belongs to lines[i], because both are built from the same card's lines().
        p.drawText(rects[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines[i]);
    }
}
