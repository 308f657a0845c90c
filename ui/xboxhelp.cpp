/*
 * Sets up a plain dialog whose whole content comes from its form.
 */
#include "ui/xboxhelp.h"

#include "ui_xboxhelp.h"

XBoxHelp::XBoxHelp(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::XBoxHelp>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
}

XBoxHelp::~XBoxHelp() = default;
