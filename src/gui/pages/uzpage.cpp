/*
 * Lets the user pick package files, choose to compress or decompress them and hand the run to
 * packages::run; progress goes into a memo that appears over the note. paths_ holds the full paths
 * and the list shows their bare names, filled together in the same order, and both go into the
 * run. MemoLog adapts the memo to packages::RunLog. Showing the page resets files, log, check box
 * and modes, except for spontaneous shows and while running_ marks a run in progress.
 */
#include "pages/uzpage.h"

#include "gametools/packages.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "widgets/widgets.h"
#include "state/appstate.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The names the window gives the page and its controls (objectName): tests, and anything else that drives
// the window, find them by these.
namespace names {
constexpr QLatin1String page("TabSheet5");
constexpr QLatin1String chosenFiles("LBuz");
constexpr QLatin1String chooseBox("GroupBox3");
constexpr QLatin1String chooseButton("bSelUz");
constexpr QLatin1String chooseCaption("Label4");
constexpr QLatin1String modeBox("GroupBox2");
constexpr QLatin1String decompress("rbD2F");
constexpr QLatin1String compress("rbC2Uz");
constexpr QLatin1String deleteSources("cbDelUz");
constexpr QLatin1String notePanel("Panel4");
constexpr QLatin1String note("Memo4");
constexpr QLatin1String runLog("mAction");
constexpr QLatin1String goButton("bGo");
constexpr QLatin1String quitButton("bAvsluta4");
}  // namespace names
}  // namespace

UzPage::UzPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(names::page);
    chosenFiles = widgets::listBox(this, names::chosenFiles, false, false);
    // 150 pixels tall, ending just above the choose box at 156.
    chosenFiles->setGeometry(0, 0, 195, 150);

    chooseBox = new QGroupBox(this);
    chooseBox->setObjectName(names::chooseBox);
    chooseBox->setGeometry(0, 156, 195, 56);
    chooseButton = new QToolButton(chooseBox);
    chooseButton->setObjectName(names::chooseButton);
    chooseButton->setIcon(QIcon(QStringLiteral(":/images/selectfiles.png")));
    chooseButton->setIconSize(QSize(32, 32));
    chooseButton->setGeometry(8, 10, 40, 40);
    chooseCaption = widgets::label(chooseBox, names::chooseCaption, QStringLiteral("Select your files"));
    chooseCaption->setGeometry(56, 20, 130, 20);

    modeBox = new QGroupBox(this);
    modeBox->setObjectName(names::modeBox);
    modeBox->setGeometry(0, 216, 195, 52);
    // The two radio buttons share modeBox as their parent, so auto-exclusivity makes them
    // exclusive only with each other.
    auto* radios = new QVBoxLayout(modeBox);
    radios->setContentsMargins(6, 2, 6, 2);
    radios->setSpacing(0);
    decompress = new QRadioButton(QStringLiteral("Decompress .uz-files"), modeBox);
    decompress->setObjectName(names::decompress);
    compress = new QRadioButton(QStringLiteral("Compress to .uz"), modeBox);
    compress->setObjectName(names::compress);
    radios->addWidget(decompress);
    radios->addWidget(compress);

    deleteSources = new QCheckBox(QStringLiteral("Delete sourcefile(s) after action"), this);
    deleteSources->setObjectName(names::deleteSources);
    // In the right column, where its caption has room, above the buttons and clear of the progress lines.
    deleteSources->setGeometry(205, 218, 265, 24);

    notePanel = widgets::textPanel(this, names::notePanel, names::note,
                                   {QStringLiteral("Select the files you want to "),
                                    QStringLiteral("Compress / Decompress."), QString(),
                                    QStringLiteral("Tick the right box for "),
                                    QStringLiteral("Compress or decompress."),
                                    QString(), QStringLiteral("You can choose to delete "),
                                    QStringLiteral("the sourcefiles after action.")},
                                   &note);
    notePanel->setGeometry(203, 4, 272, 150);
    runLog = new QPlainTextEdit(this);
    runLog->setObjectName(names::runLog);
    runLog->setReadOnly(true);
    runLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Created after the note panel and covering its area, so once MemoLog::show makes it visible
    // it hides the note.
    runLog->setGeometry(205, 4, 265, 208);
    runLog->setVisible(false);

    goButton = widgets::button(this, names::goButton, QStringLiteral("Go"));
    quitButton = widgets::button(this, names::quitButton, QStringLiteral("&Quit"));
    // Go sits in the middle slot, as on the other pages.
    goButton->setGeometry(296, 250, 80, 30);
    quitButton->setGeometry(387, 250, 80, 30);

    connect(chooseButton, &QToolButton::clicked, this, &UzPage::bSelUzClick);
    connect(goButton, &QPushButton::clicked, this, &UzPage::bGoClick);
    connect(quitButton, &QPushButton::clicked, this, &UzPage::quitRequested);
}

namespace {

// The run log is the page's log memo, used as a list of lines: an empty line added to an empty memo is a
// line of its own, as the first line of the summary is.
class MemoLog : public packages::RunLog {
public:
    explicit MemoLog(QPlainTextEdit* memo)
        : memo_(memo), lines_(memo->document()->isEmpty() ? 0 : memo->document()->blockCount()) {}
    void show() override { memo_->setVisible(true); }
    void add(const QString& line) override {
        // The first line replaces the whole text. Example: add("") then add("x") gives lines_ 2
        // and the text "\nx", two lines; testing the document for emptiness instead would let "x"
        // overwrite the blank line.
        if (lines_++ == 0) {
            memo_->setPlainText(line);
            return;
        }
        QTextCursor end(memo_->document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        end.insertText(line);
    }
    void clear() override {
        memo_->clear();
        // Back to 0, so the next add replaces the text rather than appending after an empty block.
        lines_ = 0;
    }

private:
    QPlainTextEdit* memo_;
    int lines_;
};

}  // namespace

void UzPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back to the page resets it; the window coming back from the task bar does not.
    if (!event->spontaneous() && !running_) TabSheet5Show();
}

void UzPage::TabSheet5Show() {
    paths_.clear();
    chosenFiles->clear();
    runLog->clear();
    runLog->setVisible(false);
    deleteSources->setChecked(false);
    untickModes();
}

void UzPage::untickModes() {
    for (QRadioButton* mode : {decompress, compress}) {
        // An auto-exclusive radio button refuses to be unchecked while it is the checked one, so
        // exclusivity is switched off around setChecked(false).
        mode->setAutoExclusive(false);
        mode->setChecked(false);
        mode->setAutoExclusive(true);
    }
}

void UzPage::bSelUzClick() {
    const QStringList files = ctx_.dialogs.openFiles(
        ctx_.state.layout.savedMaps, QStringLiteral("UT2003 compressed files (*.uz2);;All files (*)"));
    // Cancelling gives an empty list and keeps the earlier choice and log.
    if (files.isEmpty()) return;
    chosenFiles->clear();
    runLog->clear();
    paths_ = files;
    for (const QString& file : files) chosenFiles->addItem(fs::bareName(file));
}

void UzPage::bGoClick() {
    packages::Run request;
    request.mode = compress->isChecked()     ? packages::Mode::Compress
                   : decompress->isChecked() ? packages::Mode::Decompress
                                             : packages::Mode::None;
    request.paths = paths_;
    // The names come from the list in the same order as paths_, because bSelUzClick fills both
    // from the same files.
    request.names = widgets::lines(chosenFiles);
    request.deleteSources = deleteSources->isChecked();
    // The log counts the memo's existing lines now, so a run adds to what an earlier run left
    // unless the log is cleared.
    MemoLog log(runLog);
    // Set only for the duration of the run, so showEvent knows not to reset the page meanwhile.
    running_ = true;
    const packages::Outcome ran = packages::run(ctx_.state, ctx_.dialogs, ctx_.window, log, request);
    running_ = false;
    // An unfinished run keeps the chosen paths and the check box for another try.
    if (!ran.done()) return;
    deleteSources->setChecked(false);
    paths_.clear();
}
