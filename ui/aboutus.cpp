#include "ui/aboutus.h"

#include "ui_aboutus.h"

AboutUs::AboutUs(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AboutUs>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // The version right under the program's name, from the build.
    QString text = ui->aboutLbl->text();
    const int afterName = text.indexOf(QLatin1String("</p>"));
    if (afterName >= 0)
        text.insert(afterName + 4, QStringLiteral("<p>Version " CAMVELA_VERSION "</p>"));
    ui->aboutLbl->setText(text);
    // Tall enough for the wrapped text at its designed width.
    resize(width(), qMax(height(), heightForWidth(width())));
}

AboutUs::~AboutUs() = default;
