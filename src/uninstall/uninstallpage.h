#pragma once
// The "Uninstall maps" page: the installed maps and the Uninstall button.

#include "state/pagecontext.h"

#include <QWidget>

class QComboBox;
class QFrame;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class UninstallPage : public QWidget {
    Q_OBJECT
public:
    UninstallPage(PageContext ctx, QWidget* parent = nullptr);

    QListWidget* LBun;
    QComboBox* Filter2;
    QPushButton* bUninstallMaps;
    QPushButton* bAvsluta3;
    QFrame* Panel1;
    QPlainTextEdit* Memo1;

public slots:
    void bUninstallMapsClick();

private:
    PageContext ctx_;
};
