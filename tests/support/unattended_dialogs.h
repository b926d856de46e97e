#pragma once
// Dialogs for programs that run without a person (benchmarks, the screenshot tool): every box is
// answered at once, and its text is written to standard error so nothing goes unseen.

#include "platform/dialogs.h"

#include <cstdio>

class UnattendedDialogs : public BoxDialogs {
public:
    enum class Answer { Decline, Agree };   // Decline: Cancel, else No, else OK; Agree: Yes, else OK
    explicit UnattendedDialogs(Answer answer = Answer::Decline, bool logBoxes = true)
        : agree_(answer == Answer::Agree), log_(logBoxes) {}

    Button show(const Box& box) override {
        if (log_) std::fprintf(stderr, "  (box: %s)\n", qPrintable(box.text.left(200)));
        if (agree_) return (box.buttons & Yes) ? Yes : Ok;
        return box.closed();
    }
    QString input(const QString&, const QString&, const QString&, bool* accepted) override {
        if (accepted) *accepted = false;
        return {};
    }
    QString browseFolder(const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }

private:
    bool agree_;
    bool log_;
};
