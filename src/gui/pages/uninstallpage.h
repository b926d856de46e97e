#pragma once
// The "Uninstall maps" page: the installed maps and the Uninstall button.

#include "state/pagecontext.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QFrame;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class MapCatalogue;
class MapPreview;

class UninstallPage : public QWidget {
    Q_OBJECT
public:
    UninstallPage(PageContext ctx, QWidget* parent = nullptr);
    ~UninstallPage() override;

    // The page's controls. Their names in the window (objectName) are listed in one table in uninstallpage.cpp.
    QListWidget* uninstallList;
    QComboBox* gametypeFilter;
    QPushButton* uninstallButton;
    QPushButton* quitButton;
    QFrame* notePanel;
    QPlainTextEdit* note;
    // The selected map's screenshot, title, author and players, under the note.
    MapPreview* mapPreview;

    // The installed maps that the gametype filter lets through.
    void showMaps(const QStringList& lines);
    void setFilters(const QList<QPair<QString, QString>>& entries);
    QString filterMask() const;

public slots:
    void bUninstallMapsClick();

signals:
    void filterChanged();
    void quitRequested();
    // An uninstall failed: the window refills the map lists from whatever the map database now says.
    void listsStale();

private:
    void showSelectedMap();

    PageContext ctx_;
    std::shared_ptr<MapCatalogue> catalogue_;
};
