#pragma once
// What the shells offer for the word under the cursor, worked out by tarrow-cli itself from its command
// table: commands after any options, options with their values, and the names of the collection of the
// program folder given (--home), read from its map database and download cache and never written. The
// completion scripts (manual.h) hand the command line to the hidden `tarrow-cli __complete` and show what
// it prints.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace cli {

struct Offer {
    enum class Also { Nothing, Files, Folders };
    Also also = Also::Nothing;            // the shell's own file or folder completion as well
    QList<QPair<QString, QString>> words;   // each with its description ("" for none)
};

// What to offer for current, the word under the cursor, after the words before it (the program's name left
// out). The words are taken as the shell hands them: one level of quotes and backslashes is undone.
Offer complete(const QStringList& before, const QString& current);

// `tarrow-cli __complete WORD... CURRENT`: prints the offer, the first line "files", "folders" or "words",
// then one word a line, a tab before its description. Always exit 0.
int printCompletion(const QStringList& args);

}  // namespace cli
