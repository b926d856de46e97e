// Where the windows that belong to the main window open: the inspector beside it, clear of it where the
// screen has room and clear of its left part where not; the progress window centred over it. Always
// inside the screen.
#include "platform/widgets.h"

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
    QTest::newRow("room on neither side") << 20 << screen - 40 << "screen edge";
}

void TestWidgets::placeBeside() {
    QFETCH(int, ownerLeft);
    QFETCH(int, ownerWidth);
    QFETCH(QString, side);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + ownerLeft, area.top() + 30, ownerWidth, 150);
    owner.show();
    QWidget window(&owner, Qt::Window);
    window.resize(300, 200);
    widgets::placeBeside(&window, &owner);
    const QRect placed(window.pos(), window.size());
    QVERIFY2(area.contains(placed), qPrintable(QString("at %1,%2").arg(placed.x()).arg(placed.y())));
    if (side == "right") QVERIFY(placed.left() > owner.frameGeometry().right());
    if (side == "left") QVERIFY(placed.right() < owner.frameGeometry().left());
    // Over the owner's right part, leaving its left part (where the list is) clear. Before its first
    // showing the window's borders are only estimated: at the edge within a border's width.
    if (side == "screen edge") QVERIFY(placed.right() >= area.right() - 8 && placed.left() > owner.frameGeometry().left());
    QCOMPARE(placed.top(), owner.frameGeometry().top());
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
