#include "ui/multicameras.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "ui_multicameras.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {

// The transports in the order the slots' lists offer them.
constexpr ViscaTransportKind TransportChoices[] = {ViscaTransportKind::Tcp, ViscaTransportKind::Udp,
                                                   ViscaTransportKind::UdpRaw};

int transportIndex(ViscaTransportKind kind)
{
    for (int i = 0; i < 3; ++i) {
        if (TransportChoices[i] == kind)
            return i;
    }
    return 0;
}

} // namespace

MultiCameras::MultiCameras(CameraHub* hub, const QStringList& usbDevices, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::MultiCameras>())
{
    ui->setupUi(this);
    m_slots = {{
        {ui->camName1, ui->ipRadio1, ui->camIP1, ui->usbRadio1, ui->usbCam1},
        {ui->camName2, ui->ipRadio2, ui->camIP2, ui->usbRadio2, ui->usbCam2},
        {ui->camName3, ui->ipRadio3, ui->camIP3, ui->usbRadio3, ui->usbCam3},
        {ui->camName4, ui->ipRadio4, ui->camIP4, ui->usbRadio4, ui->usbCam4},
        {ui->camName5, ui->ipRadio5, ui->camIP5, ui->usbRadio5, ui->usbCam5},
        {ui->camName6, ui->ipRadio6, ui->camIP6, ui->usbRadio6, ui->usbCam6},
        {ui->camName7, ui->ipRadio7, ui->camIP7, ui->usbRadio7, ui->usbCam7},
        {ui->camName8, ui->ipRadio8, ui->camIP8, ui->usbRadio8, ui->usbCam8},
    }};
    for (int i = 0; i < SlotCount; ++i) {
        Slot& slot = m_slots[i];
        slot.transport = new QComboBox(this);
        slot.transport->setObjectName(QStringLiteral("viscaTransport%1").arg(i + 1));
        slot.transport->addItems({tr("TCP"), tr("UDP"), tr("UDP, raw")});
        slot.transport->setToolTip(tr("How VISCA reaches the camera: TCP (port 5678), UDP with the 8-byte header "
                                      "(port 52381) or plain VISCA over UDP (port 1259)"));
        // Under the address it belongs to, in the slot's own form.
        if (auto* form = qobject_cast<QFormLayout*>(slot.address->parentWidget()->layout())) {
            int row = 0;
            QFormLayout::ItemRole role;
            form->getWidgetPosition(slot.address, &row, &role);
            form->insertRow(row + 1, new QLabel(tr("VISCA"), this), slot.transport);
        }
    }
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    adjustSize();
    connect(ui->multiDlgOK, &QPushButton::clicked, this, &MultiCameras::onOKClicked);
    connect(ui->multiDlgCancel, &QPushButton::clicked, this, &MultiCameras::onCancelClicked);
    loadUSBCameraNames(usbDevices);
    loadSettings();
}

MultiCameras::~MultiCameras() = default;

void MultiCameras::onOKClicked()
{
    saveSettings();
    accept();
}

void MultiCameras::onCancelClicked() { reject(); }

void MultiCameras::loadUSBCameraNames(const QStringList& names)
{
    for (Slot& slot : m_slots)
        slot.device->addItems(names);
}

void MultiCameras::loadSettings()
{
    if (AppSettings* settings = m_hub->settings()) {
        const QList<CameraEntry> stored = settings->getCameraEntries();
        for (int i = 0; i < SlotCount && i < stored.size(); ++i)
            m_slots[i].transport->setCurrentIndex(transportIndex(stored.at(i).viscaTransport));
    }
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < SlotCount && i < cameras.size(); ++i) {
        CameraWrapper* cam = cameras.at(i);
        if (!cam)
            continue;
        Slot& slot = m_slots[i];
        slot.name->setText(cam->getCameraName());
        if (cam->getType() == IP_CAMERA) {
            slot.ip->setChecked(true);
            slot.address->setText(cam->getCameraId());
        } else if (cam->getType() == USB_CAMERA) {
            slot.usb->setChecked(true);
            const int index = slot.device->findText(cam->getDeviceName(), Qt::MatchExactly);
            if (index >= 0)
                slot.device->setCurrentIndex(index);
            slot.address->setText(QStringLiteral("0.0.0.0"));
        }
    }
}

void MultiCameras::saveSettings()
{
    AppSettings* settings = m_hub->settings();
    if (!settings)
        return;
    const QList<CameraEntry> stored = settings->getCameraEntries();
    QList<CameraEntry> entries;
    for (int i = 0; i < SlotCount; ++i) {
        const Slot& slot = m_slots[i];
        // Stored as typed: empty names and malformed addresses are the operator's to fix.
        CameraEntry entry;
        entry.cameraName = slot.name->text();
        if (slot.ip->isChecked()) {
            entry.type = IP_CAMERA;
            entry.cameraId = slot.address->text();
            entry.deviceName = slot.address->text();
            entry.viscaTransport = TransportChoices[qBound(0, slot.transport->currentIndex(), 2)];
        } else {
            entry.type = USB_CAMERA;
            entry.cameraId = slot.device->currentText();
            entry.deviceName = slot.device->currentText();
        }
        // The form does not show ports: an unchanged camera keeps the ones it was reached on.
        if (i < stored.size() && stored.at(i).type == entry.type && stored.at(i).cameraId == entry.cameraId
            && stored.at(i).viscaTransport == entry.viscaTransport) {
            entry.viscaPort = stored.at(i).viscaPort;
            entry.httpPort = stored.at(i).httpPort;
            entry.rtspPort = stored.at(i).rtspPort;
            entry.viscaLocalPort = stored.at(i).viscaLocalPort;
        }
        entries.append(entry);
    }
    settings->saveCameraEntries(entries);
}
