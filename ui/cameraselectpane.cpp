#include "ui/cameraselectpane.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "ui_cameraselectpane.h"

#include <QPushButton>

namespace {

constexpr int CameraNameLength = 10;

const QString IdleButtonStyle = QStringLiteral(
    "QPushButton{background : grey;padding : 5px;border-radius : 3px;}QPushButton:pressed{background : "
    "#474747;}QPushButton:hover{background : #c9c9c9;}");
const QString SelectedButtonStyle = QStringLiteral(
    "QPushButton{background : #4f4f4f;padding : 5px;border-radius : 3px;}QPushButton:pressed{background : "
    "#474747;}QPushButton:hover{background : #c9c9c9;}");

} // namespace

CameraSelectPane::CameraSelectPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::CameraSelectPane>())
{
    ui->setupUi(this);
    QPushButton* const buttons[ButtonCount] = {ui->connectCam1, ui->connectCam2, ui->connectCam3, ui->connectCam4,
                                               ui->connectCam5, ui->connectCam6, ui->connectCam7, ui->connectCam8};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = buttons[i];
        connect(m_buttons[i], &QPushButton::clicked, m_hub, [this, i] { m_hub->selectCamera(i + 1); });
    }
    connect(m_hub, &CameraHub::selectionChanged, this, &CameraSelectPane::markSelected);
}

CameraSelectPane::~CameraSelectPane() = default;

void CameraSelectPane::loadCameraNames()
{
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < ButtonCount && i < cameras.size(); ++i) {
        if (cameras.at(i))
            m_buttons[i]->setText(cameras.at(i)->getCameraName().left(CameraNameLength));
    }
}

void CameraSelectPane::markSelected(int cameraNum)
{
    for (int n = 1; n <= ButtonCount; ++n)
        button(n)->setStyleSheet(n == cameraNum ? SelectedButtonStyle : IdleButtonStyle);
}
