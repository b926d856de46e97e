#pragma once
// How the window answers an archive's questions.

#include "archives/archive.h"

#include <QString>

class Dialogs;
class Progress;

// Asks for the archive's password ("Password needed", captioned by the archive's file name).
void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password);

// An archive's password, asked of the user in an input box over the progress window.
class PasswordQuestions : public archive::Questions {
public:
    PasswordQuestions(Dialogs& dialogs, Progress* progress) : dialogs_(dialogs), progress_(progress) {}
    QString password(const QString& archivePath) override {
        QString password;
        DFUnRarPassword(dialogs_, progress_, archivePath, password);
        return password;
    }

private:
    Dialogs& dialogs_;
    Progress* progress_;
};
