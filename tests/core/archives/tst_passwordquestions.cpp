// How the window answers an archive's password question: the box, captioned by the archive.

#include "archives/passwordquestions.h"
#include "support/quiet_progress.h"
#include "support/scripted_dialogs.h"

#include <QTest>

// DFUnRarPassword is driven through ScriptedDialogs, which is scripted before each call with the
// text to type, whether the box is accepted and the prompt it should show; the result string
// passed in is overwritten with the answer.
class TestRarEvents : public QObject {
    Q_OBJECT

private slots:
    void passwordBoxIsCaptionedByTheArchive_data() {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("password");
        QTest::newRow("typed") << true << "secret";
        QTest::newRow("cancelled gives empty") << false << "";
    }
    // Each row starts result at "previous", so the cancelled row proves a cancelled box overwrites
    // an earlier value with an empty string rather than leaving it. The caption is only the
    // archive's file name, without the folder part of the path.
    void passwordBoxIsCaptionedByTheArchive() {
        QFETCH(bool, accepted);
        QFETCH(QString, password);
        ScriptedDialogs dialogs;
        dialogs.expectInput("secret", accepted, "Password needed");
        QuietProgress progress;
        QString result = "previous";
        DFUnRarPassword(dialogs, &progress, "/home/me/maps/DM-Secret.rar", result);
        QCOMPARE(result, password);
        QCOMPARE(dialogs.shown().first().caption, QString("DM-Secret.rar"));
        QCOMPARE(dialogs.shown().first().text, QString("Password needed"));
        QCOMPARE(progress.repaints, 1);
        VERIFY_DIALOGS(dialogs);

        // A path written with backslashes must still give only "DM-Win.rar" as the caption,
        // whatever separator the platform running the test uses.
        dialogs.expectInput("x", true);
        DFUnRarPassword(dialogs, nullptr, "C:\\Maps\\DM-Win.rar", result);   // no progress window: no repaint
        QCOMPARE(dialogs.shown().last().caption, QString("DM-Win.rar"));
    }
};

QTEST_GUILESS_MAIN(TestRarEvents)
#include "tst_passwordquestions.moc"
