/*
 * Makes the inspector a top-level window and gives it its object name and title.
 */
#include "windows/mview.h"

TMview::TMview(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Mview"));
    setWindowTitle(QStringLiteral("Archive Inspector"));
}
