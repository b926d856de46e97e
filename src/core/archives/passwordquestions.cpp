#include "archives/passwordquestions.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "state/progress.h"

void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password) {
    password = dialogs.input(fs::bareName(archiveFileName),
                             QStringLiteral("Password needed"), QString());
    if (progress) progress->repaint();   // the box may have been drawn over the progress window
}
