#pragma once
// The "Install maps" page: the saved archives not yet installed, and the install and delete buttons.

#include "state/pagecontext.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class MapCatalogue;
class MapPreview;

class InstallPage : public QWidget {
    Q_OBJECT
public:
    InstallPage(PageContext ctx, QWidget* parent = nullptr);
    ~InstallPage() override;

    // The page's controls. Their names in the window (objectName) are listed in one table in installpage.cpp.
    QListWidget* availableMaps;
    QComboBox* gametypeFilter;
    QPushButton* installButton;
    QPushButton* deleteButton;
    QCheckBox* deleteAfterInstall;
    QPushButton* quitButton;
    QFrame* pictureFrame;
    QLabel* picture;
    QLabel* sorryLabel;
    QLabel* cantFindLabel;
    QLabel* savedMapsLabel;
    QLabel* configureMeLabel;
    // The selected archive's map: its screenshot, title, author and players, in the place of the
    // decoration while there is one to show.
    MapPreview* mapPreview;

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
    // A mouse button went down in the map list: passed on as inspectRequested with the selected lines (for the left
    // button once the click has set the selection). A right click on a line, the Menu key and Shift+F10
    // inspect that line (the current one for the keys): it is selected alone unless it is part of the
    // selection, and passed on first.
    void LBMouseDown(Qt::MouseButton button);
    void inspectLine(QListWidgetItem* line);
    // Archives dropped onto the list: copied into the saved-maps folder, then the database update lists them.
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
    void showSelectedMap();

    PageContext ctx_;
    std::shared_ptr<MapCatalogue> catalogue_;
    bool leftPressed_ = false;   // a left press in the list waits for its release
};
