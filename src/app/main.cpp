#include "app/mainwindow.h"
#include "platform/zip.h"

#include <QApplication>

int main(int argc, char** argv) {
    settleTimeZoneForArchives();
    QApplication app(argc, argv);
    // The application title. No display name: the desktop would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Tarrow"));
    TForm1 form;
    form.startUp();
    form.show();
    return QApplication::exec();
}
