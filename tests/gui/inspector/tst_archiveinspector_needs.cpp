// The archive inspector's list of what the archive's maps need, through the real main window.
#include "pages/installpage.h"
#include "support/package_writer.h"
#include "support/window_fixture.h"
#include "support/window_helpers.h"
#include "support/zip_fixture.h"
#include "inspector/archiveinspector.h"

#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

// Drives the real main window to check the inspector's table of what each map in an archive needs,
// and where that table sits in the inspector.
class TestArchiveInspectorNeeds : public QObject {
    Q_OBJECT
private slots:
    // One archive holds a readable map needing Core, FooTex and Lost, the texture FooTex itself,
    // and a second .ut2 that is plain text. Each need should show whether the game or the archive
    // provides it, or that it is missing. The unreadable map should get a row of its own.
    void listsWhatTheMapsNeed() {
        WindowFixture<> b;
        // Core.u and Engine.u sit in the game's System folder, so needs of those names resolve to
        // "game".
        QVERIFY(writeBytes(b.game("System/Core.u"), "core") && writeBytes(b.game("System/Engine.u"), "engine"));
        QVERIFY(makeZip(b.saved("DM-Foo.zip"), {{"Maps/DM-Foo.ut2", packageBytes(mapNeeding({"Core", "FooTex", "Lost"}))},
                                                {"Textures/FooTex.utx", "tex"},
                                                {"Maps/DM-Broken.ut2", "not a package"}}));
        b.start(true);
        QListWidget* lb = control<QListWidget>(b.installPage(), "LB");
        select(lb, {"DM-Foo.zip"});
        const QRect line = lb->visualItemRect(lb->findItems("DM-Foo.zip", Qt::MatchExactly).first());
        // The press lands on the centre of the item's visual rectangle, so it hits the DM-Foo.zip
        // row.
        QTest::mousePress(lb->viewport(), Qt::RightButton, {}, line.center());
        QVERIFY(b.inspector().isVisible());

        const QTreeWidget* list = control<QTreeWidget>(b.inspector(), "NeedsList");
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            // Each row is flattened to "map | need | where", with " (bold)" added when column 1 is
            // bold. One QCOMPARE then checks text and emphasis together.
            rows << row->text(0) + " | " + row->text(1) + " | " + row->text(2) + (row->font(1).bold() ? " (bold)" : "");
        }
        // Only Lost, found in neither the game nor the archive, is bold.
        QCOMPARE(rows, (QStringList{"DM-Foo | Core | game", "DM-Foo | Engine | game", "DM-Foo | FooTex | archive",
                                    "DM-Foo | Lost | MISSING (bold)",
                                    "DM-Broken | cannot be read | DM-Broken.ut2: it is not a package of the game"}));
        // The list sits between the grid and the Close bar, hiding neither.
        QVERIFY(list->geometry().top() >= control<QTableWidget>(b.inspector(), "sg")->geometry().bottom());
        // The comparison is strict, so the list may not touch the Close bar.
        QVERIFY(list->geometry().bottom() < control<QWidget>(b.inspector(), "Panel3")->geometry().top());
        VERIFY_DIALOGS(b.dialogs);
    }
};

QTEST_MAIN(TestArchiveInspectorNeeds)
#include "tst_archiveinspector_needs.moc"
