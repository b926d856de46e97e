// The main window's handlers of the RAR component's events: what a listing collects, and the password box.

#include "install/rar_events.h"
#include "support/quiet_progress.h"
#include "support/scripted_dialogs.h"

#include <QTest>

class TestRarEvents : public QObject {
    Q_OBJECT

private slots:
    void entriesWithAnExtensionAreCountedAndListed_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("extracting");
        QTest::addColumn<QStringList>("scratch");
        QTest::addColumn<int>("counter");
        // Only the first entry has an extension in its last part: a folder entry ending in a
        // backslash and a bare ReadMe have none.
        const QStringList mapArchive{"Maps\\DM-Foo.ut2", "Textures\\", "ReadMe"};
        QTest::newRow("listing") << mapArchive << false << QStringList{"DM-Foo.ut2"} << 1;
        // While extracting, the counter still rises but nothing is added to the scratch list.
        QTest::newRow("extracting adds nothing but counts") << mapArchive << true << QStringList{} << 1;
        QTest::newRow("dot only in a folder name") << QStringList{"Data.v2\\Notes"} << false << QStringList{} << 0;
        // A trailing dot is not an extension, and the listed name is what follows the last
        // backslash or drive colon, so C:Foo.utx gives Foo.utx and a.b\c.d\E.uax gives E.uax.
        QTest::newRow("trailing dot, drive colon")
            << QStringList{"Maps\\Odd.", "C:Foo.utx", "a.b\\c.d\\E.uax"} << false << QStringList{"Foo.utx", "E.uax"} << 2;
    }
    void entriesWithAnExtensionAreCountedAndListed() {
        QFETCH(QStringList, entries);
        QFETCH(bool, extracting);
        QFETCH(QStringList, scratch);
        QFETCH(int, counter);
        AppState state;
        state.extracting = extracting;
        state.scratch << "kept";   // the handler appends, it never clears
        for (const QString& name : entries) {
            TDFRARHeaderData hdr;
            hdr.FileName = name;
            DFUnRarFileProcessing(state, hdr, 0);
        }
        QCOMPARE(state.scratch, QStringList{"kept"} + scratch);
        QCOMPARE(state.archiveEntryCounter, counter);
    }

    void passwordBoxIsCaptionedByTheArchive_data() {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("password");
        QTest::newRow("typed") << true << "secret";
        QTest::newRow("cancelled gives empty") << false << "";
    }
    void passwordBoxIsCaptionedByTheArchive() {
        QFETCH(bool, accepted);
        QFETCH(QString, password);
        ScriptedDialogs dialogs;
        // The scripted box answers with secret, accepted or cancelled as the row says, and checks
        // the prompt text.
        dialogs.expectInput("secret", accepted, "Password needed");
        QuietProgress progress;
        // Starts non-empty, so the test shows that the handler overwrites it, with an empty string
        // when the box is cancelled.
        QString result = "previous";
        DFUnRarPassword(dialogs, &progress, "/home/me/maps/DM-Secret.rar", result);
        QCOMPARE(result, password);
        // The box's caption is the archive's bare name, cut from a path with forward slashes.
        QCOMPARE(dialogs.shown().first().caption, QString("DM-Secret.rar"));
        QCOMPARE(dialogs.shown().first().text, QString("Password needed"));
        // With a progress window given, it is repainted exactly once.
        QCOMPARE(progress.repaints, 1);
        VERIFY_DIALOGS(dialogs);

        dialogs.expectInput("x", true);
        DFUnRarPassword(dialogs, nullptr, "C:\\Maps\\DM-Win.rar", result);   // no progress window: no repaint
        // A Windows path with backslashes gives its bare name as well.
        QCOMPARE(dialogs.shown().last().caption, QString("DM-Win.rar"));
    }
};

QTEST_GUILESS_MAIN(TestRarEvents)
#include "tst_rar_events.moc"
