// Where the windows that belong to the main window open: the inspector beside it, clear of it (moving
// the main window too where only that makes room); the progress window centred over it. Always inside
// the screen.
#include "widgets/widgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void placeBeside_data();
    void placeBeside();
    void centreOver();
};

void TestWidgets::placeBeside_data() {
    QTest::addColumn<int>("ownerLeft");     // from the screen's left edge
    QTest::addColumn<int>("ownerWidth");
    QTest::addColumn<QString>("side");
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    QTest::newRow("room on the right") << 0 << 200 << "right";
    QTest::newRow("room only on the left") << screen - 200 << 200 << "left";
    QTest::newRow("centred, room on neither side") << (screen - 400) / 2 << 400 << "over, right edge";
    QTest::newRow("room on neither side, more on the left") << screen - 500 << 400 << "over, left edge";
    QTest::newRow("screen narrower than both") << 20 << screen - 40 << "over, right edge";
}

// Beside the owner's window where the screen has room; else over the owner's side with more screen beside
// it, against the screen's edge. The owner's window never moves.
void TestWidgets::placeBeside() {
    QFETCH(int, ownerLeft);
    QFETCH(int, ownerWidth);
    QFETCH(QString, side);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + ownerLeft, area.top() + 30, ownerWidth, 150);
    owner.show();
    const QRect before = owner.frameGeometry();
    QWidget window(&owner, Qt::Dialog);
    window.resize(300, 200);
    widgets::placeBeside(&window, &owner);
    const QRect placed(window.pos(), window.size());
    const QRect main = owner.frameGeometry();
    QCOMPARE(main, before);
    QVERIFY2(area.contains(placed), qPrintable(QString("at %1,%2").arg(placed.x()).arg(placed.y())));
    if (side == "right") QVERIFY(placed.left() > main.right());
    if (side == "left") QVERIFY(placed.right() < main.left());
    // Against the edge, its frame (a few pixels of border) included.
    if (side == "over, right edge") QVERIFY(placed.right() >= area.right() - 8 && placed.intersects(main));
    if (side == "over, left edge") QVERIFY(placed.left() == area.left() && placed.intersects(main));
    QCOMPARE(placed.top(), main.top());
}

void TestWidgets::centreOver() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 40, area.top() + 60, 400, 300);
    owner.show();
    QWidget window(&owner, Qt::Tool | Qt::FramelessWindowHint);
    window.resize(200, 100);
    widgets::centreOver(&window, &owner);
    QVERIFY((QRect(window.pos(), window.size()).center() - owner.frameGeometry().center()).manhattanLength() <= 8);

    owner.move(area.right() - 150, area.bottom() - 60);   // partly off the screen: the window stays on it
    widgets::centreOver(&window, &owner);
    QVERIFY(area.contains(QRect(window.pos(), window.size())));
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
