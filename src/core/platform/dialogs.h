#pragma once
// The one place that shows modal boxes. The window uses QtDialogs; tests use a scripted implementation
// (tests/support/scripted_dialogs.h) that records every box and answers from a queue.

#include <QString>
#include <QStringList>

class Dialogs {
public:
    enum class Kind { Plain, Information, Warning, Error, Confirmation, NoIcon };
    enum Button : int { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, YesToAll = 0x10 };

    // The button that Enter presses, OR-ed into a question's buttons: Yes | No | byDefault(No). Every
    // desktop and the terminal then offer the same answer first.
    static constexpr int byDefault(int button) { return button << 8; }
    // The buttons a box offers, without the default mark.
    static constexpr int offered(int buttons) { return buttons & 0xff; }
    // The default of a box: the one marked, else the answer that changes nothing (No, else Cancel, else
    // Ok), so that a question nobody marked never defaults to going ahead.
    static constexpr int defaultOf(int buttons) {
        const int marked = (buttons >> 8) & offered(buttons);
        if (marked & Ok) return Ok;
        if (marked & Yes) return Yes;
        if (marked & YesToAll) return YesToAll;
        if (marked & No) return No;
        if (marked & Cancel) return Cancel;
        return buttons & No ? No : buttons & Cancel ? Cancel : buttons & Ok ? Ok : buttons & Yes ? Yes : YesToAll;
    }

    virtual ~Dialogs() = default;

    // Shows a box with the given buttons (an OR of Button, with an optional byDefault mark) and returns
    // the one pressed. Closing the box without a button gives Cancel when offered, else No when offered,
    // else Ok.
    virtual int message(Kind kind, const QString& caption, const QString& text, int buttons) = 0;
    // Input box. Returns the text typed; *accepted (when given) tells OK from Cancel. Cancel gives "".
    virtual QString input(const QString& caption, const QString& prompt, const QString& text,
                          bool* accepted = nullptr) = 0;
    // Folder browser opening at startFolder (the user's home when it is "" or gone): the chosen path
    // without a trailing separator (a root keeps its separator); "" when cancelled.
    virtual QString browseFolder(const QString& title, const QString& startFolder) = 0;
    // Multi-file open dialog; filter in Qt form ("UT2003 compressed files (*.uz2);;All files (*)").
    virtual QStringList openFiles(const QString& initialDir, const QString& filter) = 0;

    // Whether a question reaches someone who can answer it (a terminal program run without a terminal and
    // without --yes answers by itself).
    virtual bool canAsk() const { return true; }

    // Conveniences with the usual captions.
    void plain(const QString& text) { message(Kind::Plain, QStringLiteral("Tarrow"), text, Ok); }
    void information(const QString& text) { message(Kind::Information, QStringLiteral("Information"), text, Ok); }
    void warning(const QString& text) { message(Kind::Warning, QStringLiteral("Warning"), text, Ok); }
    void error(const QString& text) { message(Kind::Error, QStringLiteral("Error"), text, Ok); }
    int confirm(const QString& text, int buttons) {
        return message(Kind::Confirmation, QStringLiteral("Confirm"), text, buttons);
    }
};
