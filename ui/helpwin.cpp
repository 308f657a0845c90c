#include "ui/helpwin.h"

#include "ui_helpwin.h"

HelpWin::HelpWin(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::HelpWin>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Tall enough for the wrapped text at its designed width.
    resize(width(), qMax(height(), heightForWidth(width())));
}

HelpWin::~HelpWin() = default;
