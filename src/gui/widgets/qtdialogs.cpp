#include "widgets/qtdialogs.h"

#include "platform/fs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The widest line the box's text may have: what a message box allows itself on this screen.
int widestLine(const QWidget* box) {
    const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
    if (!screen) return 600;
    // As QMessageBox limits itself, less the room its icon and margins take.
    const int width = screen->availableGeometry().width();
    return (width <= 1024 ? width : std::min(width - 480, 1000)) - 120;
}

// The text as the box shows it: a line too wide for the box is broken after its " or " (the files looked
// for), so that no path is broken inside, at a hyphen. The words stay those of the message.
QString shownText(const QString& text, const QFontMetrics& fm, int widest) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (fm.horizontalAdvance(line) <= widest || !line.contains(QStringLiteral(" or "))) {
            lines << line;
            continue;
        }
        lines << QString(line).replace(QStringLiteral(" or "), QStringLiteral(" or\n"));
    }
    return lines.join(u'\n');
}

}  // namespace

QtDialogs::Button QtDialogs::show(const Box& shown) {
    QMessageBox box(parent_);
    box.setWindowTitle(shown.caption);
    const int widest = widestLine(&box);
    const QString text = shownText(shown.text, box.fontMetrics(), widest);
    box.setText(text);
    // Lines that fit are never wrapped (a wrapped path breaks at its hyphens: "ucc-" "bin").
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int longest = 0;
        for (const QString& line : text.split(u'\n')) longest = std::max(longest, label->fontMetrics().horizontalAdvance(line));
        if (longest <= widest) label->setMinimumWidth(longest + 2);   // the box grows to it, up to its limit
    }
    // At least as wide as its title needs beside the title bar's buttons, so the desktop does not cut the
    // title of a short message ("No files selected") to its first letter.
    const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int titleWidth = QFontMetrics(QApplication::font()).horizontalAdvance(shown.caption) + 5 * titleBar;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    switch (shown.kind) {
    case Kind::Information: box.setIcon(QMessageBox::Information); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); break;
    case Kind::Error: box.setIcon(QMessageBox::Critical); break;
    case Kind::Confirmation: box.setIcon(QMessageBox::Question); break;
    case Kind::Plain:
    case Kind::NoIcon: box.setIcon(QMessageBox::NoIcon); break;
    }
    const std::pair<Button, QMessageBox::StandardButton> map[] = {
        {Yes, QMessageBox::Yes}, {No, QMessageBox::No}, {YesToAll, QMessageBox::YesToAll},
        {Ok, QMessageBox::Ok},   {Cancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, qt] : map)
        if (shown.buttons & ours) standard |= qt;
    box.setStandardButtons(standard);
    // Left to itself the box takes its default from the desktop's style, which makes Enter mean Yes on
    // one desktop and No on another.
    for (const auto& [ours, qt] : map)
        if (ours == shown.byDefault) box.setDefaultButton(qt);
    const int pressed = box.exec();
    for (const auto& [ours, qt] : map)
        if (pressed == qt) return ours;
    return shown.closed();
}

QString QtDialogs::input(const QString& caption, const QString& prompt, const QString& text, bool* accepted) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, text, &ok);
    if (accepted) *accepted = ok;
    return ok ? typed : QString();
}

QString QtDialogs::browseFolder(const QString& title, const QString& startFolder) {
    // A folder that has gone opens the dialog at the nearest one above it that is still there.
    QString start = startFolder.isEmpty() ? QString() : fs::resolve(startFolder);
    while (!start.isEmpty() && !fs::folderExists(start)) {
        const QString up = QFileInfo(start).path();
        start = up == start || up == u'.' ? QString() : up;
    }
    if (start.isEmpty()) start = QDir::homePath();
    QString dir = QFileDialog::getExistingDirectory(parent_, title, start, QFileDialog::ShowDirsOnly);
    dir = QDir::toNativeSeparators(dir);
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')) && !(dir.size() == 3 && dir[1] == u':'))
        dir.chop(1);
    return dir;
}

QStringList QtDialogs::openFiles(const QString& initialDir, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent_, QString(), initialDir, filter);
}
