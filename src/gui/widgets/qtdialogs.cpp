#include "widgets/qtdialogs.h"

#include "platform/fs.h"

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

QtDialogs::Button QtDialogs::show(const Box& shown) {
    QMessageBox box(parent_);
    box.setWindowTitle(shown.caption);
    box.setText(shown.text);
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
