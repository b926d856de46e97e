#pragma once
// The "Install maps" page: the saved archives not yet installed, and the install and delete buttons.

#include "state/pagecontext.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class InstallPage : public QWidget {
    Q_OBJECT
public:
    InstallPage(PageContext ctx, QWidget* parent = nullptr);

    QListWidget* LB;
    QComboBox* Filter1;
    QPushButton* bInstallSavedMaps;
    QPushButton* bDeleteSavedMap;
    QCheckBox* DelZip;
    QPushButton* bAvsluta;
    QFrame* Bevel1;
    QLabel* Image1;
    QLabel* Label6;
    QLabel* Label3;
    QLabel* Label8;
    QLabel* Label5;

public slots:
    void bInstallSavedMapsClick();
    void bDeleteSavedMapClick();

private:
    PageContext ctx_;
};
