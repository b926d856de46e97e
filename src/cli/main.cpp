/*
 * Settles the time zone for archives before Qt starts, then hands cli::run the arguments after the
 * program's name.
 */
#include "cli/program.h"
#include "archives/ziparchive.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    settleTimeZoneForArchives();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarrow-cli"));
    return cli::run(QCoreApplication::arguments().mid(1));
}
