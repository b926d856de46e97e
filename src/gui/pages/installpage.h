#pragma once
// The "Install maps" page: the saved archives not yet installed, and the install and delete buttons.

#include "state/pagecontext.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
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

    // The saved archives not yet installed that the gametype filter lets through.
    void showMaps(const QStringList& lines);
    void setFilters(const QList<QPair<QString, QString>>& entries);
    QString filterMask() const;
    // Configured: Install works and the list shows; not configured: "Please configure me" instead.
    void setConfigured(bool configured);
    void hideMapList();
    // The controls the archive inspector locks while it is open.
    QList<QWidget*> lockedByInspector() const;

public slots:
    void bInstallSavedMapsClick();
    void bDeleteSavedMapClick();
    // A mouse button went down in LB: passed on as inspectRequested with the selected lines (for the left
    // button once the click has set the selection). A right click on a line, the Menu key and Shift+F10
    // inspect that line (the current one for the keys): it is selected alone unless it is part of the
    // selection, and passed on first.
    void LBMouseDown(Qt::MouseButton button);
    void inspectLine(QListWidgetItem* line);
    // Archives dropped onto LB: copied into the saved-maps folder, then the database update lists them.
    void LBDragDrop(const QStringList& paths);

signals:
    void inspectRequested(Qt::MouseButton button, const QStringList& selectedLines);
    void filterChanged();
    void quitRequested();
    // Archives were copied into the saved-maps folder: the window rescans it into the map database.
    void archivesAdded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PageContext ctx_;
    bool leftPressed_ = false;   // a left press in LB waits for its release
};
