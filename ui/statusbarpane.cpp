#include "ui/statusbarpane.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/controlrules.h"

#include <QLabel>
#include <QStatusBar>

StatusBarPane::StatusBarPane(QStatusBar* bar, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
{
    const struct
    {
        QLabel** label;
        const char* name;
        const char* text;
        int stretch;
    } labels[] = {
        {&m_pan, "panStatus", "Pan", 1},
        {&m_tilt, "tiltStatus", "Tilt", 1},
        {&m_zoom, "zoomStatus", "Zoom", 1},
        {&m_focus, "focusStatus", "Focus", 1},
        {&m_shutter, "shutterStatus", "Shutter", 1},
        {&m_iris, "irisStatus", "Iris", 1},
        {&m_bright, "brightStatus", "Bright", 1},
        {&m_devName, "devNameLabel", "Device Name", 2},
        {&m_serial, "serialNum", "Serial Number", 1},
        {&m_online, "onlineStatus", "Disconnected", 1},
    };
    for (const auto& entry : labels) {
        auto* label = new QLabel(QString::fromLatin1(entry.text), bar);
        label->setObjectName(QString::fromLatin1(entry.name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->addPermanentWidget(label, entry.stretch);
        *entry.label = label;
    }
    bar->hide();

    connect(m_hub, &CameraHub::statusUpdated, this, &StatusBarPane::showReadings);
    connect(m_hub, &CameraHub::linkChanged, this, &StatusBarPane::showLink);
    connect(m_hub, &CameraHub::deviceInfoChanged, this, [this](const QString& name, const QString& serial) {
        m_devName->setText(name);
        m_serial->setText(serial);
    });
}

void StatusBarPane::setReadingsVisible(bool visible)
{
    for (QLabel* label : {m_pan, m_tilt, m_zoom, m_focus, m_shutter, m_iris, m_bright})
        label->setVisible(visible);
}

void StatusBarPane::showReadings()
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (!cam)
        return;
    using namespace ControlRules;
    m_pan->setText(positionText(QStringLiteral("Pan"), cam->panPosition));
    m_tilt->setText(positionText(QStringLiteral("Tilt"), cam->tiltPosition));
    m_zoom->setText(positionText(QStringLiteral("Zoom"), cam->zoomPosition));
    m_focus->setText(positionText(QStringLiteral("Focus"), cam->focusPosition));
    m_iris->setText(irisText(cam->iris));
    m_shutter->setText(shutterText(cam->shutter));
    m_bright->setText(brightText(cam->bright));
}

void StatusBarPane::showLink()
{
    switch (m_hub->link()) {
    case CameraHub::Link::Connected:
        m_online->setText(tr("Connected"));
        break;
    case CameraHub::Link::Reconnecting:
        // Same camera: its name and serial stay.
        m_online->setText(tr("Reconnecting"));
        break;
    case CameraHub::Link::Disconnected:
        m_online->setText(tr("Disconnected"));
        m_devName->setText(tr("Device Name"));
        m_serial->setText(tr("Serial Number"));
        break;
    }
}
