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

UzPage::UzPage(PageContext ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("TabSheet5"));
    LBuz = widgets::listBox(this, QStringLiteral("LBuz"), false, false);
    LBuz->setGeometry(0, 0, 195, 150);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(0, 156, 195, 56);
    bSelUz = new QToolButton(GroupBox3);
    bSelUz->setObjectName(QStringLiteral("bSelUz"));
    bSelUz->setIcon(QIcon(QStringLiteral(":/images/selectfiles.png")));
    bSelUz->setIconSize(QSize(32, 32));
    bSelUz->setGeometry(8, 10, 40, 40);
    Label4 = widgets::label(GroupBox3, QStringLiteral("Label4"), QStringLiteral("Select your files"));
    Label4->setGeometry(56, 20, 130, 20);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(0, 216, 195, 52);
    auto* radios = new QVBoxLayout(GroupBox2);
    radios->setContentsMargins(6, 2, 6, 2);
    radios->setSpacing(0);
    rbD2F = new QRadioButton(QStringLiteral("Decompress .uz-files"), GroupBox2);
    rbD2F->setObjectName(QStringLiteral("rbD2F"));
    rbC2Uz = new QRadioButton(QStringLiteral("Compress to .uz"), GroupBox2);
    rbC2Uz->setObjectName(QStringLiteral("rbC2Uz"));
    radios->addWidget(rbD2F);
    radios->addWidget(rbC2Uz);

    cbDelUz = new QCheckBox(QStringLiteral("Delete sourcefile(s) after action"), this);
    cbDelUz->setObjectName(QStringLiteral("cbDelUz"));
    // In the right column, where its caption has room, above the buttons and clear of the progress lines.
    cbDelUz->setGeometry(205, 218, 265, 24);

    Panel4 = widgets::textPanel(this, QStringLiteral("Panel4"), QStringLiteral("Memo4"),
                                {QStringLiteral("Select the files you want to "),
                                 QStringLiteral("Compress / Decompress."), QString(),
                                 QStringLiteral("Tick the right box for "), QStringLiteral("Compress or decompress."),
                                 QString(), QStringLiteral("You can choose to delete "),
                                 QStringLiteral("the sourcefiles after action.")},
                                &Memo4);
    Panel4->setGeometry(203, 4, 272, 150);
    mAction = new QPlainTextEdit(this);
    mAction->setObjectName(QStringLiteral("mAction"));
    mAction->setReadOnly(true);
    mAction->setLineWrapMode(QPlainTextEdit::NoWrap);
    mAction->setGeometry(205, 4, 265, 208);
    mAction->setVisible(false);

    bGo = widgets::button(this, QStringLiteral("bGo"), QStringLiteral("Go"));
    bAvsluta4 = widgets::button(this, QStringLiteral("bAvsluta4"), QStringLiteral("&Quit"));
    bGo->setGeometry(296, 250, 80, 30);
    bAvsluta4->setGeometry(387, 250, 80, 30);

    connect(bSelUz, &QToolButton::clicked, this, &UzPage::bSelUzClick);
    connect(bGo, &QPushButton::clicked, this, &UzPage::bGoClick);
    connect(bAvsluta4, &QPushButton::clicked, this, &UzPage::quitRequested);
}

namespace {

// The run log is the memo mAction, used as a list of lines: an empty line added to an empty memo is a
// line of its own, as the first line of the summary is.
class MemoLog : public packages::RunLog {
public:
    explicit MemoLog(QPlainTextEdit* memo)
        : memo_(memo), lines_(memo->document()->isEmpty() ? 0 : memo->document()->blockCount()) {}
    void show() override { memo_->setVisible(true); }
    void add(const QString& line) override {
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
    LBuz->clear();
    mAction->clear();
    mAction->setVisible(false);
    cbDelUz->setChecked(false);
    untickModes();
}

void UzPage::untickModes() {
    for (QRadioButton* mode : {rbD2F, rbC2Uz}) {
        mode->setAutoExclusive(false);
        mode->setChecked(false);
        mode->setAutoExclusive(true);
    }
}

void UzPage::bSelUzClick() {
    const QStringList files = ctx_.dialogs.openFiles(
        ctx_.state.layout.savedMaps, QStringLiteral("UT2003 compressed files (*.uz2);;All files (*)"));
    if (files.isEmpty()) return;
    LBuz->clear();
    mAction->clear();
    paths_ = files;
    for (const QString& file : files) LBuz->addItem(fs::bareName(file));
}

void UzPage::bGoClick() {
    packages::Run request;
    request.mode = rbC2Uz->isChecked()  ? packages::Mode::Compress
                   : rbD2F->isChecked() ? packages::Mode::Decompress
                                        : packages::Mode::None;
    request.paths = paths_;
    request.names = widgets::lines(LBuz);
    request.deleteSources = cbDelUz->isChecked();
    MemoLog log(mAction);
    running_ = true;
    const packages::Outcome ran = packages::run(ctx_.state, ctx_.dialogs, ctx_.window, log, request);
    running_ = false;
    if (!ran.done()) return;
    cbDelUz->setChecked(false);
    paths_.clear();
}
