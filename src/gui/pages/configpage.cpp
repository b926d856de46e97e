/*
 * Shows and edits the three folders, the sub-folder choice and the additional gametypes; nothing
 * reaches the settings file until Save is clicked. The folder fields are read-only and change only
 * through their Set buttons and the folder dialog. The page's event filter turns a click on a
 * folder field into a hint and a click on the credit line into aboutRequested. The window fills
 * the page through showSettings, showLookInSubdirs and offerUpdate. Save passes the five values to
 * settings::save and emits saved only when that returns true. Update only emits updateRequested.
 */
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
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet2");
constexpr QLatin1String gameFolderLabel("Label1");
constexpr QLatin1String gameFolder("udir");
constexpr QLatin1String setGameFolder("bSet_Ut_Dir");
constexpr QLatin1String demoFolderLabel("Label9");
constexpr QLatin1String demoFolder("Demdir");
constexpr QLatin1String setDemoFolder("bSet_Demo_Dir");
constexpr QLatin1String savedMapsLabel("Label2");
constexpr QLatin1String savedMapsFolder("mdir");
constexpr QLatin1String setSavedMapsFolder("bSet_Map_Dir");
constexpr QLatin1String lookInSubdirsBox("cbSub");
constexpr QLatin1String gametypesLabel("Label18");
constexpr QLatin1String additionalGametypes("Addgt");
constexpr QLatin1String notePanel("Panel3");
constexpr QLatin1String note("Memo3");
constexpr QLatin1String saveButton("bSaveConfig");
constexpr QLatin1String updateButton("bUpdate");
constexpr QLatin1String creditLine("Label7");
}  // namespace names

// The text a folder field shows until a folder is known; browseFrom compares the field against it
// to decide where the dialog opens.
const QString& kNotSet = settings::NotSet;

// The bold 13-pixel Arial caption used for the three folder rows and the gametypes caption.
QLabel* configLabel(QWidget* parent, const QString& name, const QString& caption) {
    QLabel* l = widgets::label(parent, name, caption);
    QFont f = widgets::pixelFont(QFont(QStringLiteral("Arial")), 13);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QLineEdit* folderEdit(QWidget* parent, const QString& name) {
    // Each field starts out showing kNotSet until showSettings or a Set button replaces it.
    auto* e = new QLineEdit(kNotSet, parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);  // not reached with the Tab key
    return e;
}
}  // namespace

ConfigPage::ConfigPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    gameFolderLabel = configLabel(this, names::gameFolderLabel, QStringLiteral("UT2k3 Dir   :"));
    demoFolderLabel = configLabel(this, names::demoFolderLabel, QStringLiteral("Demos       :"));
    savedMapsLabel = configLabel(this, names::savedMapsLabel, QStringLiteral("Saved maps :"));
    gameFolder = folderEdit(this, names::gameFolder);
    demoFolder = folderEdit(this, names::demoFolder);
    savedMapsFolder = folderEdit(this, names::savedMapsFolder);
    setGameFolder = widgets::button(this, names::setGameFolder, QStringLiteral("Set"));
    setDemoFolder = widgets::button(this, names::setDemoFolder, QStringLiteral("Set"));
    setSavedMapsFolder = widgets::button(this, names::setSavedMapsFolder, QStringLiteral("Set"));
    // The arrays are parallel: index 0 is the game folder row, 1 the demo row and 2 the saved-maps
    // row. Each label sits 3 pixels below its 24-pixel field so their text lines up.
    const int rows[] = {8, 38, 68};
    QLabel* labels[] = {gameFolderLabel, demoFolderLabel, savedMapsLabel};
    QLineEdit* edits[] = {gameFolder, demoFolder, savedMapsFolder};
    QPushButton* sets[] = {setGameFolder, setDemoFolder, setSavedMapsFolder};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setGeometry(8, rows[i] + 3, 100, 20);
        edits[i]->setGeometry(110, rows[i], 300, 24);
        sets[i]->setGeometry(416, rows[i], 50, 24);
        // The filter makes a mouse release on each field reach eventFilter, which shows the
        // Set-button hint instead.
        edits[i]->installEventFilter(this);
    }

    lookInSubdirsBox = new QCheckBox(QStringLiteral("Look in subdirs"), this);
    lookInSubdirsBox->setObjectName(names::lookInSubdirsBox);
    // The box is checked by default and keeps that state until showSettings or showLookInSubdirs
    // sets it.
    lookInSubdirsBox->setChecked(true);
    lookInSubdirsBox->setGeometry(110, 96, 200, 22);

    gametypesLabel = configLabel(this, names::gametypesLabel, QStringLiteral("Additional gametypes"));
    gametypesLabel->setGeometry(8, 126, 200, 20);
    additionalGametypes = new QLineEdit(this);
    additionalGametypes->setObjectName(names::additionalGametypes);
    additionalGametypes->setToolTip(QStringLiteral(
        "Type additional gametypes separated with a comma. Wilcards (*) can be used "));
    additionalGametypes->setGeometry(8, 148, 200, 24);

    notePanel = widgets::textPanel(this, names::notePanel, names::note,
                                   {QStringLiteral("Click the Save-button "),
                                    QStringLiteral("after every changes of the "), QStringLiteral("configuration"),
                                    QString(), QStringLiteral("Press F1 to bring up help")},
                                   &note);
    notePanel->setGeometry(230, 126, 236, 100);

    saveButton = widgets::button(this, names::saveButton, QStringLiteral("&Save"));
    saveButton->setGeometry(8, 190, 90, 30);
    // A tool button carrying an icon from the Qt resources; offerUpdate shows or hides it.
    updateButton = new QToolButton(this);
    updateButton->setObjectName(names::updateButton);
    updateButton->setIcon(QIcon(QStringLiteral(":/images/update.png")));
    updateButton->setIconSize(QSize(28, 28));
    updateButton->setToolTip(QStringLiteral("Update the map database"));
    updateButton->setGeometry(110, 188, 36, 34);

    creditLine = widgets::label(this, names::creditLine, QStringLiteral("Tarrow — a map manager for UT2003 players"));
    QFont small = widgets::pixelFont(creditLine->font(), 11);
    small.setItalic(true);
    creditLine->setFont(small);
    creditLine->setStyleSheet(QStringLiteral("color: blue;"));
    creditLine->setCursor(Qt::PointingHandCursor);
    creditLine->setToolTip(QStringLiteral("About Tarrow"));
    creditLine->setGeometry(8, 266, 460, 18);
    // The label gets no click signal of its own, so the filter makes it act like a link.
    creditLine->installEventFilter(this);

    connect(setGameFolder, &QPushButton::clicked, this, &ConfigPage::bSet_Ut_DirClick);
    connect(setDemoFolder, &QPushButton::clicked, this, &ConfigPage::bSet_Demo_DirClick);
    connect(setSavedMapsFolder, &QPushButton::clicked, this, &ConfigPage::bSet_Map_DirClick);
    connect(saveButton, &QPushButton::clicked, this, &ConfigPage::bSaveConfigClick);
    connect(updateButton, &QToolButton::clicked, this, &ConfigPage::bUpdateClick);
}

// Only mouse releases are taken. A press still reaches a folder field, so it can take focus under
// ClickFocus. Returning true stops the release from reaching the field or the label. All other
// events and objects go to the base class.
bool ConfigPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == gameFolder || watched == savedMapsFolder || watched == demoFolder) {
            folderEditClick();
            return true;
        }
        if (watched == creditLine) {
            Label7Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// All five controls are overwritten from the loaded values; the update button's visibility is left
// as it was.
void ConfigPage::showSettings(const settings::Loaded& loaded) {
    lookInSubdirsBox->setChecked(loaded.lookInSubdirs);
    additionalGametypes->setText(loaded.additionalGametypes);
    gameFolder->setText(loaded.gameFolder);
    savedMapsFolder->setText(loaded.savedMaps);
    demoFolder->setText(loaded.demos);
}

void ConfigPage::showLookInSubdirs(bool on) { lookInSubdirsBox->setChecked(on); }

bool ConfigPage::lookInSubdirs() const { return lookInSubdirsBox->isChecked(); }

void ConfigPage::offerUpdate(bool offered) { updateButton->setVisible(offered); }

void ConfigPage::folderEditClick() {
    // The focus moves to the game folder's Set button whichever of the three fields was clicked.
    ctx_.dialogs.plain(QStringLiteral("Use the Set-button to set the directory"));
    setGameFolder->setFocus();
}

void ConfigPage::Label7Click() { emit aboutRequested(); }

// The folder dialog opens at the folder shown (nothing shown: the user's home), not in the program folder.
QString ConfigPage::browseFrom(const QLineEdit* edit, const QString& title) {
    const QString shown = edit->text();
    // The match against kNotSet must be exact; any other text, even a folder that no longer
    // exists, is passed as the starting folder.
    return ctx_.dialogs.browseFolder(title, shown == kNotSet ? QString() : shown);
}

void ConfigPage::bSet_Ut_DirClick() {
    const QString chosen = browseFrom(gameFolder, QStringLiteral("Set your UT2003 main directory."));
    if (chosen.isEmpty()) return;   // cancelled: the folder set before stays, as with the other two folders
    if (!settings::isGameFolder(chosen)) {
        // A slip of the mouse into the game's System folder must not cost the good folder set before.
        ctx_.dialogs.plain(settings::wrongGameFolderText(chosen));
        return;
    }
    gameFolder->setText(chosen);
}

void ConfigPage::bSet_Demo_DirClick() {
    const QString chosen = browseFrom(demoFolder, QStringLiteral("Set directory where you save demos"));
    // Unlike the game folder, the demo and saved-maps folders accept any non-empty choice without
    // a check.
    if (!chosen.isEmpty()) demoFolder->setText(chosen);
}

void ConfigPage::bSet_Map_DirClick() {
    const QString chosen =
        browseFrom(savedMapsFolder, QStringLiteral("Set directory where your saved maps are stored."));
    if (!chosen.isEmpty()) savedMapsFolder->setText(chosen);
}

void ConfigPage::bSaveConfigClick() {
    // The braced values must follow settings' field order: game folder, saved maps, demos,
    // sub-folder choice, gametypes. Swapping two of the string fields would still compile but
    // would store each folder in the other's place. A folder never set is passed as the kNotSet
    // text.
    if (settings::save(ctx_.state, ctx_.dialogs,
                       {gameFolder->text(), savedMapsFolder->text(), demoFolder->text(), lookInSubdirsBox->isChecked(),
                        additionalGametypes->text()}))
        emit saved();
}

// The page does no database work itself: it leaves the rescan to whatever handles updateRequested.
void ConfigPage::bUpdateClick() { emit updateRequested(); }
