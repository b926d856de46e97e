/*
 * Loads the bundled help page into a browser once, then shows it scrolled to the anchor of a help
 * context or to the about section, remembering the last anchor asked for.
 */
#include "mainwindow/helpviewer.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Tarrow Help"));
    resize(560, 480);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("HelpText"));
    browser_->setOpenExternalLinks(true);
    QFile f(QStringLiteral(":/help/help.html"));
    // When the resource cannot be opened the browser stays empty and the window still shows.
    if (f.open(QIODevice::ReadOnly)) browser_->setHtml(QString::fromUtf8(f.readAll()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
}

// Context 30, for example, becomes the anchor "ctx30".
void HelpViewer::showTopic(int context) { showAnchor(QStringLiteral("ctx%1").arg(context)); }

void HelpViewer::showAbout() { showAnchor(QStringLiteral("about")); }

void HelpViewer::showAnchor(const QString& anchor) {
    topic_ = anchor;
    browser_->scrollToAnchor(topic_);
    show();
    raise();
    activateWindow();
}
