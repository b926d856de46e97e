#pragma once
// The help window: the program's own help, opened at the topic of the page being shown.

#include <QDialog>

class QTextBrowser;

class HelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);
    // Shows the topic of a help context number (20 Config, 30 Install maps, 40 Cached files,
    // 50 Uninstall maps, 60 .uz Files, 70 View demos).
    void showTopic(int context);
    // Shows the help's "About Tarrow".
    void showAbout();
    QString currentTopic() const { return topic_; }

private:
    void showAnchor(const QString& anchor);
    QTextBrowser* browser_;
    QString topic_;
};
