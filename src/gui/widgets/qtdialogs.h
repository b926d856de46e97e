#pragma once
// The boxes the window really shows: Qt message boxes, input box, folder browser and file-open dialog.

#include "platform/dialogs.h"

class QWidget;

// Real boxes, parented to a window.
class QtDialogs : public BoxDialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    Button show(const Box& box) override;
    QString input(const QString& caption, const QString& prompt, const QString& text, bool* accepted) override;
    QString browseFolder(const QString& title, const QString& startFolder) override;
    QStringList openFiles(const QString& initialDir, const QString& filter) override;

private:
    QWidget* parent_;
};
