#pragma once

#include <QObject>

class CameraHub;
class QComboBox;
class QPushButton;
class QWidget;

// AE mode, shutter, iris and brightness with their step buttons, and the three scene buttons. The
// AE mode decides which rows can be used.
class ExposurePane : public QObject
{
    Q_OBJECT

public:
    ExposurePane(QWidget* root, CameraHub* hub, QObject* parent = nullptr);

private:
    void showExposure();

    CameraHub* m_hub;
    QComboBox* m_aeMode;
    QComboBox* m_shutter;
    QComboBox* m_iris;
    QComboBox* m_bright;
    QList<QWidget*> m_shutterRow;
    QList<QWidget*> m_irisRow;
    QList<QWidget*> m_brightRow;
};
