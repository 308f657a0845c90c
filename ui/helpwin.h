#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class HelpWin;
}

// First steps with the application; created once by the main window and only shown.
class HelpWin : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWin(QWidget* parent = nullptr);
    ~HelpWin() override;

private:
    std::unique_ptr<Ui::HelpWin> ui;
};
