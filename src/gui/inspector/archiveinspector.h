#pragma once
// The archive inspector: what a saved archive holds, shown before installation. A click in the install
// list fills it for the first selected archive; its grid sorts the archive's files into other files,
// songs, texts and pictures, and a double click on a song, text or picture opens that one file.
//
// Pictures and texts are shown in a small viewer of our own and their extracted copy is deleted when the
// viewer closes. Songs (and pictures the viewer cannot read) go to the desktop's opener, which returns
// while the player is still starting: their copies stay in the temp folder until the inspector closes or
// cleanup() runs at program end.

#include "state/pagecontext.h"
#include "inspection/inspection.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class MapCatalogue;
class MapPreview;
class QPushButton;
class QTableWidget;
class QTreeWidget;

class ArchiveInspector : public QWidget {
    Q_OBJECT
public:
    explicit ArchiveInspector(QWidget* parent = nullptr);
    ~ArchiveInspector() override;

    // What the inspector works with: the application-wide state and components, and the main-window
    // controls that are disabled while it is open (a page of a tab widget is disabled as a tab).
    void setContext(const PageContext& ctx, const QList<QWidget*>& mainControls);

    // Opens a file with the user's default program for its type; true when the start succeeded.
    // The desktop's opener by default; tests put a stand-in here.
    std::function<bool(const QString& path)> openWithDesktop;

    // Deletes the extracted copies handed to the desktop's opener. Run when the inspector closes and by
    // the main window when the program ends.
    void cleanup();
    // Shows the inspector (beside the main window when it opens) and makes it the active window.
    void showBesideMainWindow();
    QStringList pendingCopies() const { return pending_; }
    // An archive is shown: a left click in the install list shows another one (a right click always does).
    bool opened() const { return opened_; }

    // The text of a grid cell; row 0 is the caption row, rows 1..49 the files.
    static QString cellText(const QTableWidget* grid, int column, int row);
    // The full path of the archive shown, and the stored name of the file listed in a cell of the grid
    // (rows 1..49; "" where none is).
    const QString& inspectedArchive() const { return archivePath_; }
    QString storedName(int column, int row) const;

    // The inspector's controls. Their names (objectName) are listed in one table in archiveinspector.cpp.
    QLabel* nameLabel;          // the archive's name and how many files it holds
    QLabel* locationLabel;      // the folder it lies in
    MapPreview* mapPreview;     // its maps' screenshots, titles, authors and players (a tab for each map)
    QTableWidget* fileGrid;
    QTreeWidget* needsList;     // what the archive's maps need, and where each package is
    QWidget* closeBar;
    QPushButton* closeButton;

public slots:
    // A mouse button went down in the install list, whose selected lines (in list order) are given.
    void LBMouseDown(Qt::MouseButton button, const QStringList& selectedLines);
    void FormActivate();
    void Button1Click();
    // A double click on a cell of the file grid (row 0 is the caption row).
    void sgDoubleClick(int column, int row);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;   // FormClose
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QTableWidget* makeGrid(const QString& name);
    void clearFileRows(QTableWidget* grid);
    void fitScreenHeight();
    void fillNeeds();
    void showMaps(const QString& archiveName);
    void setMainControlsEnabled(bool enabled);
    QString tempFolder() const;
    // Shows the extracted file; deletes it afterwards unless the desktop's opener still needs it.
    void showFile(const QString& path, int column);
    void removeShown(const QString& path);
    bool showInViewer(const QString& path, int column);

    std::optional<PageContext> ctx_;
    std::shared_ptr<MapCatalogue> catalogue_;
    QList<QPointer<QWidget>> mainControls_;
    QStringList pending_;
    QString archivePath_;
    inspection::Grid grid_;
    bool opened_ = false;
};
