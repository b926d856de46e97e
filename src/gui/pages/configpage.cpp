#include "pages/configpage.h"

#include "platform/dialogs.h"
#include "widgets/widgets.h"
#include "settings/settings.h"
#include "state/windowhooks.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
const QString& kNotSet = settings::NotSet;

QLabel* configLabel(QWidget* parent, const QString& name, const QString& caption) {
    QLabel* l = widgets::label(parent, name, caption);
    QFont f = widgets::pixelFont(QFont(QStringLiteral("Arial")), 13);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLineEdit* folderEdit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(kNotSet, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);  // not reached with the Tab key
    return e;
}
}  // namespace

ConfigPage::ConfigPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet2"));
    Label1 = configLabel(this, QStringLiteral("Label1"), QStringLiteral("UT2k3 Dir   :"));
    Label9 = configLabel(this, QStringLiteral("Label9"), QStringLiteral("Demos       :"));
    Label2 = configLabel(this, QStringLiteral("Label2"), QStringLiteral("Saved maps :"));
    udir = folderEdit(this, QStringLiteral("udir"));
    Demdir = folderEdit(this, QStringLiteral("Demdir"));
    mdir = folderEdit(this, QStringLiteral("mdir"));
    bSet_Ut_Dir = widgets::button(this, QStringLiteral("bSet_Ut_Dir"), QStringLiteral("Set"));
    bSet_Demo_Dir = widgets::button(this, QStringLiteral("bSet_Demo_Dir"), QStringLiteral("Set"));
    bSet_Map_Dir = widgets::button(this, QStringLiteral("bSet_Map_Dir"), QStringLiteral("Set"));
    const int rows[] = {8, 38, 68};
    QLabel* labels[] = {Label1, Label9, Label2};
    QLineEdit* edits[] = {udir, Demdir, mdir};
    QPushButton* sets[] = {bSet_Ut_Dir, bSet_Demo_Dir, bSet_Map_Dir};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setGeometry(8, rows[i] + 3, 100, 20);
        edits[i]->setGeometry(110, rows[i], 300, 24);
        sets[i]->setGeometry(416, rows[i], 50, 24);
        edits[i]->installEventFilter(this);
    }

    cbSub = new QCheckBox(QStringLiteral("Look in subdirs"), this);
    cbSub->setObjectName(QStringLiteral("cbSub"));
    cbSub->setChecked(true);
    cbSub->setGeometry(110, 96, 200, 22);

    Label18 = configLabel(this, QStringLiteral("Label18"), QStringLiteral("Additional gametypes"));
    Label18->setGeometry(8, 126, 200, 20);
    Addgt = new QLineEdit(this);
    Addgt->setObjectName(QStringLiteral("Addgt"));
    Addgt->setToolTip(QStringLiteral(
        "Type additional gametypes separated with a comma. Wilcards (*) can be used "));
    Addgt->setGeometry(8, 148, 200, 24);

    Panel3 = widgets::textPanel(this, QStringLiteral("Panel3"), QStringLiteral("Memo3"),
                                {QStringLiteral("Click the Save-button "), QStringLiteral("after every changes of the "),
                                 QStringLiteral("configuration"), QString(), QStringLiteral("Press F1 to bring up help")},
                                &Memo3);
    Panel3->setGeometry(230, 126, 236, 100);

    bSaveConfig = widgets::button(this, QStringLiteral("bSaveConfig"), QStringLiteral("&Save"));
    bSaveConfig->setGeometry(8, 190, 90, 30);
    bUpdate = new QToolButton(this);
    bUpdate->setObjectName(QStringLiteral("bUpdate"));
    bUpdate->setIcon(QIcon(QStringLiteral(":/images/update.png")));
    bUpdate->setIconSize(QSize(28, 28));
    bUpdate->setToolTip(QStringLiteral("Update the map database"));
    bUpdate->setGeometry(110, 188, 36, 34);

    Label7 = widgets::label(this, QStringLiteral("Label7"), QStringLiteral("Tarrow — a map manager for UT2003 players"));
    QFont small = widgets::pixelFont(Label7->font(), 11);
    small.setItalic(true);
    Label7->setFont(small);
    Label7->setStyleSheet(QStringLiteral("color: blue;"));
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setToolTip(QStringLiteral("About Tarrow"));
    Label7->setGeometry(8, 266, 460, 18);
    Label7->installEventFilter(this);

    connect(bSet_Ut_Dir, &QPushButton::clicked, this, &ConfigPage::bSet_Ut_DirClick);
    connect(bSet_Demo_Dir, &QPushButton::clicked, this, &ConfigPage::bSet_Demo_DirClick);
    connect(bSet_Map_Dir, &QPushButton::clicked, this, &ConfigPage::bSet_Map_DirClick);
    connect(bSaveConfig, &QPushButton::clicked, this, &ConfigPage::bSaveConfigClick);
    connect(bUpdate, &QToolButton::clicked, this, &ConfigPage::bUpdateClick);
}

bool ConfigPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == udir || watched == mdir || watched == Demdir) {
            folderEditClick();
            return true;
        }
        if (watched == Label7) {
            Label7Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigPage::showSettings(const settings::Loaded& loaded) {
    cbSub->setChecked(loaded.lookInSubdirs);
    Addgt->setText(loaded.additionalGametypes);
    udir->setText(loaded.gameFolder);
    mdir->setText(loaded.savedMaps);
    Demdir->setText(loaded.demos);
}

void ConfigPage::showLookInSubdirs(bool on) { cbSub->setChecked(on); }

bool ConfigPage::lookInSubdirs() const { return cbSub->isChecked(); }

void ConfigPage::offerUpdate(bool offered) { bUpdate->setVisible(offered); }

void ConfigPage::folderEditClick() {
    ctx_.dialogs.plain(QStringLiteral("Use the Set-button to set the directory"));
    bSet_Ut_Dir->setFocus();
}

void ConfigPage::Label7Click() { emit aboutRequested(); }

// The folder dialog opens at the folder shown (nothing shown: the user's home), not in the program folder.
QString ConfigPage::browseFrom(const QLineEdit* edit, const QString& title) {
    const QString shown = edit->text();
    return ctx_.dialogs.browseFolder(title, shown == kNotSet ? QString() : shown);
}

void ConfigPage::bSet_Ut_DirClick() {
    const QString chosen = browseFrom(udir, QStringLiteral("Set your UT2003 main directory."));
    if (chosen.isEmpty()) return;   // cancelled: the folder set before stays, as with the other two folders
    if (!settings::isGameFolder(chosen)) {
        // A slip of the mouse into the game's System folder must not cost the good folder set before.
        ctx_.dialogs.plain(settings::wrongGameFolderText(chosen));
        return;
    }
    udir->setText(chosen);
}

void ConfigPage::bSet_Demo_DirClick() {
    const QString chosen = browseFrom(Demdir, QStringLiteral("Set directory where you save demos"));
    if (!chosen.isEmpty()) Demdir->setText(chosen);
}

void ConfigPage::bSet_Map_DirClick() {
    const QString chosen = browseFrom(mdir, QStringLiteral("Set directory where your saved maps are stored."));
    if (!chosen.isEmpty()) mdir->setText(chosen);
}

void ConfigPage::bSaveConfigClick() {
    if (settings::save(ctx_.state, ctx_.dialogs,
                       {udir->text(), mdir->text(), Demdir->text(), cbSub->isChecked(), Addgt->text()}))
        emit saved();
}

void ConfigPage::bUpdateClick() { emit updateRequested(); }
