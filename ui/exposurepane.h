#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class CameraHub;

namespace Ui {
class ExposurePane;
}

// AE mode, shutter, iris and brightness with their step buttons, and the three scene buttons. The
// AE mode decides which rows can be used.
class ExposurePane : public QWidget
{
    Q_OBJECT

public:
    explicit ExposurePane(CameraHub* hub, QWidget* parent = nullptr);
    ~ExposurePane() override;

private:
    void showExposure();

    CameraHub* m_hub;
    std::unique_ptr<Ui::ExposurePane> ui;
    QList<QWidget*> m_shutterRow;
    QList<QWidget*> m_irisRow;
    QList<QWidget*> m_brightRow;
};
