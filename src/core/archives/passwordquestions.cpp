#include "archives/passwordquestions.h"

#include "platform/dialogs.h"
#include "state/progress.h"

void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password) {
    password = dialogs.password(archiveFileName);
    if (progress) progress->repaint();   // the box may have been drawn over the progress window
}
