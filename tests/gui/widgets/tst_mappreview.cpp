// Maps shown where the player chooses them: the install page, the archive inspector and the uninstall
// page show the selected map's screenshot, title, author and players, inside their own area at every
// font; with nothing to show, the install page's decoration comes back.
#include "pages/installpage.h"
#include "pages/uninstallpage.h"
#include "inspector/archiveinspector.h"
#include "support/package_writer.h"
#include "support/real_map.h"
#include "support/unattended_dialogs.h"
#include "support/window_fixture.h"
#include "support/window_helpers.h"
#include "support/zip_fixture.h"
#include "widgets/mappreview.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace {

// Everything the preview draws lies inside it (and so inside its page: the area is the page's own).
void verifyInside(const MapPreview* preview) {
    QVERIFY(preview->isVisible());
    const QRect area = preview->rect();
    const QRect picture = preview->pictureRect();
    QVERIFY2(picture.isNull() || area.contains(picture), "the picture is cut");
    QVERIFY(picture.isNull() || picture.width() >= 2 * picture.height() - 2);   // kept 2:1
    for (const QRect& line : preview->lineRects())
        QVERIFY2(area.contains(line), qPrintable(QString("a line is cut: %1,%2 %3x%4 in %5x%6").arg(line.x()).arg(line.y())
                                                     .arg(line.width()).arg(line.height()).arg(area.width()).arg(area.height())));
    QVERIFY(preview->parentWidget()->rect().contains(preview->geometry()));
}

}  // namespace

class TestMapPreview : public QObject {
    Q_OBJECT

private slots:
    void everyPlace_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        QTest::newRow("DejaVu Sans 9") << "DejaVu Sans" << 9;
        QTest::newRow("Noto Sans 10") << "Noto Sans" << 10;
        QTest::newRow("Cantarell 11") << "Cantarell" << 11;
        QTest::newRow("DejaVu Sans 12") << "DejaVu Sans" << 12;
    }
    void everyPlace() {
        QFETCH(QString, family);
        QFETCH(int, points);
        const QFont before = QApplication::font();
        QApplication::setFont(QFont(family, points));
        WindowFixture<UnattendedDialogs> b;
        QVERIFY(makeZip(b.saved("Torpedo.zip"), {{"Maps/UWRM-Torpedo.ut2", realTorpedoMap()}}));
        const QByteArray palette("\x10\x20\x30\xFF", 4);
        QVERIFY(makeZip(b.saved("Two.zip"),
                        {{"Maps/CTF-Foo.ut2", packageBytes(mapWithScreenshot(0, 2, 1, QByteArray(2, '\0'), palette))},
                         {"Maps/DM-Bar.ut2", packageBytes(mapWithScreenshot(0, 2, 1, QByteArray(2, '\0'), palette, "Bar"))}}));
        QVERIFY(makeZip(b.saved("Plain.zip"), {{"Maps/DM-Plain.ut2", packageBytes(mapNeeding({}))}}));
        b.start(true);

        // The install page: the decoration until an archive with a map to show is selected.
        QListWidget* lb = control<QListWidget>(b.installPage(), "LB");
        auto* preview = control<MapPreview>(b.installPage(), "MapPreview");
        QWidget* decoration = control<QWidget>(b.installPage(), "Bevel1");
        QVERIFY(!preview->isVisible() && decoration->isVisible());
        select(lb, {"Torpedo.zip"});
        QVERIFY(!decoration->isVisible());
        QCOMPARE(preview->cards().size(), 1);
        QVERIFY(preview->shown());
        const MapCard& card = *preview->shown();
        QCOMPARE(card.lines(), (QStringList{"S-Comm Outpost - Torpedo 1", "by Nicholas -ProjectX- Udell", "4-6 players"}));
        QCOMPARE(card.picture.size(), QSize(512, 256));
        QVERIFY(preview->toolTip().contains("Space Communications Outpost Torpedo 1"));
        verifyInside(preview);
        select(lb, {"Plain.zip"});   // a map without summary or screenshot
        QVERIFY(!preview->isVisible() && decoration->isVisible());
        lb->clearSelection();
        QVERIFY(!preview->isVisible() && decoration->isVisible());

        // The inspector, above its grid: a tab for each map of an archive of two.
        select(lb, {"Two.zip"});
        const QRect line = lb->visualItemRect(lb->findItems("Two.zip", Qt::MatchExactly).first());
        QTest::mousePress(lb->viewport(), Qt::RightButton, {}, line.center());
        QVERIFY(b.inspector().isVisible());
        auto* header = control<MapPreview>(b.inspector(), "MapPreview");
        QCOMPARE(header->cards().size(), 2);
        QVERIFY(header->shown());
        QVERIFY(control<QTabBar>(header, "MapTabs")->isVisible());
        QCOMPARE(header->shown()->title, QString("Foo Station"));
        control<QTabBar>(header, "MapTabs")->setCurrentIndex(1);
        QCOMPARE(header->shown()->title, QString("Bar"));
        verifyInside(header);
        QVERIFY(header->geometry().bottom() < control<QWidget>(b.inspector(), "sg")->geometry().top());
        QVERIFY(header->geometry().top() > control<QWidget>(b.inspector(), "Panel2")->geometry().bottom());
        b.inspector().close();

        // The uninstall page, for an installed map (read from the game; its packages are not in this game,
        // which the install asks about).
        b.dialogs = UnattendedDialogs(UnattendedDialogs::Answer::Agree, false);
        select(lb, {"Torpedo.zip"});
        control<QPushButton>(b.installPage(), "bInstallSavedMaps")->click();
        QCOMPARE(b.uninstallList(), QStringList{"Torpedo"});
        control<QTabWidget>(b.form, "PageControl1")->setCurrentWidget(&b.uninstallPage());
        select(control<QListWidget>(b.uninstallPage(), "LBun"), {"Torpedo"});
        auto* uninstallPreview = control<MapPreview>(b.uninstallPage(), "MapPreview");
        QVERIFY(uninstallPreview->shown());
        QCOMPARE(uninstallPreview->shown()->title, QString("S-Comm Outpost - Torpedo 1"));
        verifyInside(uninstallPreview);
        QVERIFY(!uninstallPreview->geometry().intersects(control<QWidget>(b.uninstallPage(), "Panel1")->geometry()));
        QApplication::setFont(before);
    }
};

QTEST_MAIN(TestMapPreview)
#include "tst_mappreview.moc"
