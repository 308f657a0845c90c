#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class HotkeyHelp;
}

// The keyboard shortcuts as a picture.
class HotkeyHelp : public QDialog
{
    Q_OBJECT

public:
    explicit HotkeyHelp(QWidget* parent = nullptr);
    ~HotkeyHelp() override;

private:
    std::unique_ptr<Ui::HotkeyHelp> ui;
};
