#pragma once
// The "Uninstall maps" page: the installed maps and the Uninstall button.

#include "state/pagecontext.h"

#include <QList>
#include <QPair>
#include <QStringList>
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
    PageContext ctx_;
};
