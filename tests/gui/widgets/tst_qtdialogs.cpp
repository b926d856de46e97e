// The window's real boxes for its questions: the buttons each offers, and what Enter and Escape answer
// (Enter the safe answer everywhere but the quit box; Escape never goes ahead).
#include "widgets/qtdialogs.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void enterAndEscape_data();
    void enterAndEscape();
    void password();
    void messagesShownWhole();
};

namespace {

using Ask = std::function<bool(Dialogs&)>;   // asks one question; true when the answer goes ahead

// Once the next modal box is up: notes its buttons, then types keys into it.
void typeInNextBox(QMessageBox::StandardButtons* offered, const std::function<void(QWidget*)>& type) {
    QTimer::singleShot(0, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && offered) *offered = box->standardButtons();
        type(modal);
    });
}

}  // namespace

void TestQtDialogs::enterAndEscape_data() {
    QTest::addColumn<Ask>("ask");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<bool>("enterGoesAhead");
    using D = Dialogs;
    using B = QMessageBox;
    const QList<std::tuple<const char*, Ask, int, bool>> questions{
        {"replace a game file",
         [](D& d) { return d.replaceGameFile("Foo.utx", QDir::tempPath(), "DM-Foo.zip") != D::ReplaceAnswer::No; },
         B::Yes | B::No | B::YesToAll, false},
        {"delete saved archives", [](D& d) { return d.confirmDelete(D::Deletion::SavedArchives); }, B::Yes | B::No, false},
        {"delete a demo", [](D& d) { return d.confirmDelete(D::Deletion::Demo); }, B::Ok | B::Cancel, false},
        {"clear the cache", [](D& d) { return d.confirmDelete(D::Deletion::Cache); }, B::Ok | B::No, false},
        {"install anyway", [](D& d) { return d.installAnyway({{"DM-Bar", {"FooTex"}}}); }, B::Yes | B::No, false},
        {"replace a saved archive", [](D& d) { return d.replaceSavedArchive("CTF-Old.zip", {}); }, B::Yes | B::No, false},
        {"quit", [](D& d) { return d.confirmQuit(); }, B::Ok | B::Cancel, true},
    };
    for (const auto& [name, ask, buttons, enter] : questions)
        QTest::newRow(name) << ask << buttons << enter;
}

void TestQtDialogs::enterAndEscape() {
    QFETCH(Ask, ask);
    QFETCH(int, buttons);
    QFETCH(bool, enterGoesAhead);
    QWidget window;
    window.show();
    QtDialogs dialogs(&window);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QMessageBox::StandardButtons offered;
        typeInNextBox(&offered, [key](QWidget* box) { QTest::keyClick(box, key); });
        const bool wentAhead = ask(dialogs);
        QCOMPARE(int(offered), buttons);
        QCOMPARE(wentAhead, key == Qt::Key_Return && enterGoesAhead);
    }
}

// The password box is captioned by the archive's name; Cancel gives no password.
void TestQtDialogs::password() {
    QWidget window;
    window.show();
    QtDialogs dialogs(&window);
    QString caption;
    typeInNextBox(nullptr, [&caption](QWidget* box) {
        caption = box->windowTitle();
        QTest::keyClicks(box->findChild<QLineEdit*>(), "s3cret");
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(dialogs.password("/home/me/maps/DM-Secret.zip"), QString("s3cret"));
    QCOMPARE(caption, QString("DM-Secret.zip"));
    typeInNextBox(nullptr, [](QWidget* box) {
        QTest::keyClicks(box->findChild<QLineEdit*>(), "typed");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(dialogs.password("/home/me/maps/DM-Secret.zip"), QString());
}

// A short message's box leaves its title room beside the title bar's buttons; the paths of a long one are
// never broken inside (at a hyphen), each line shown whole.
void TestQtDialogs::messagesShownWhole() {
    QWidget window;
    window.show();
    QtDialogs dialogs(&window);
    const QString folder = "/home/someone/.local/share/fonts-noto/UT2003-dedicated-server";
    const QString wrongFolder = "It looks like you specified wrong directory\nI can't find " + folder +
                                "/system/ut2003.exe or " + folder + "/system/ut2003-bin or " + folder + "/system/ucc-bin";
    for (const QString& text : {QString("No files selected"), wrongFolder}) {
        QStringList problems;
        typeInNextBox(nullptr, [&problems](QWidget* box) {
            const int titleBar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
            if (box->width() < box->fontMetrics().horizontalAdvance(box->windowTitle()) + 3 * titleBar)
                problems << QString("the box is %1 wide").arg(box->width());
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            for (const QString& line : label->text().split('\n'))
                if (label->fontMetrics().horizontalAdvance(line) > label->contentsRect().width())
                    problems << "\"" + line + "\" is wrapped";
            QTest::keyClick(box, Qt::Key_Return);
        });
        dialogs.plain(text);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
