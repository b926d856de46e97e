#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarrow"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarrow"));
    TForm1 form;
    form.startUp();
    form.show();
    return QApplication::exec();
}
