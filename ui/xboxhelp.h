#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class XBoxHelp;
}

// The game controller's button assignments as a picture.
class XBoxHelp : public QDialog
{
    Q_OBJECT

public:
    explicit XBoxHelp(QWidget* parent = nullptr);
    ~XBoxHelp() override;

private:
    std::unique_ptr<Ui::XBoxHelp> ui;
};
