#pragma once
// The archive inspector: what a saved archive holds, shown before installation.

#include <QWidget>

class TMview : public QWidget {
    Q_OBJECT
public:
    explicit TMview(QWidget* parent = nullptr);
};
