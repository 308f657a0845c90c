/*
 * Builds a dialog from its form and leaves it only a close button.
 */
#include "ui/hotkeyhelp.h"

#include "ui_hotkeyhelp.h"

HotkeyHelp::HotkeyHelp(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::HotkeyHelp>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

HotkeyHelp::~HotkeyHelp() = default;
