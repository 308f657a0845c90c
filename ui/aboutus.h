#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutUs;
}

// The about box: the logo above the program's description.
class AboutUs : public QDialog
{
    Q_OBJECT

public:
    explicit AboutUs(QWidget* parent = nullptr);
    ~AboutUs() override;

private:
    std::unique_ptr<Ui::AboutUs> ui;
};
