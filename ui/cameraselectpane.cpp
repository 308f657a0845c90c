#include "ui/cameraselectpane.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "ui/panechild.h"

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

CameraSelectPane::CameraSelectPane(QWidget* root, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
{
    static const char* const names[ButtonCount] = {"connectCam1", "connectCam2", "connectCam3", "connectCam4",
                                                   "connectCam5", "connectCam6", "connectCam7", "connectCam8"};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = paneChild<QPushButton>(root, names[i]);
        connect(m_buttons[i], &QPushButton::clicked, m_hub, [this, i] { m_hub->selectCamera(i + 1); });
    }
    connect(m_hub, &CameraHub::selectionChanged, this, &CameraSelectPane::markSelected);
}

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
