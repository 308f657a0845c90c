#include "ui/aboutus.h"

#include "ui_aboutus.h"

AboutUs::AboutUs(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AboutUs>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Tall enough for the wrapped text at its designed width.
    resize(width(), qMax(height(), heightForWidth(width())));
}

AboutUs::~AboutUs() = default;
