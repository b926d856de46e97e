#pragma once
// An archive's questions, asked through the program's dialogs: the window's boxes, or the terminal.

#include "archives/archive.h"

#include <QString>

class Dialogs;
class Progress;

// Asks for the archive's password; the progress window, when given, is drawn again after the question.
void DFUnRarPassword(Dialogs& dialogs, Progress* progress, const QString& archiveFileName, QString& password);

// An archive's password, asked of the user (over the progress window, when there is one).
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
