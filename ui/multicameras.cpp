/*
 * Edits the camera list in a dialog of eight fixed slots, where a slot's position is also its
 * camera's position in the stored list. The constructor gathers each slot's widgets into one
 * record, adds the transport and serial rows in code, and then fills the form from the stored
 * entries and the hub's present cameras. Changing a slot's kind or transport passes through one
 * method that decides which rows apply. A network search can fill a slot, but like typing it
 * changes only the form. Settings are written when OK is clicked, as a complete new list.
 */
#include "ui/multicameras.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "camera/onvif/onvifdiscovery.h"
#include "control/camerahub.h"
#include "ui_multicameras.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>

namespace {

// The transports in the order the slots' lists offer them.
constexpr ViscaTransportKind TransportChoices[]
    = {ViscaTransportKind::Tcp, ViscaTransportKind::Udp, ViscaTransportKind::UdpRaw, ViscaTransportKind::Serial};
// Taken from the array, so the search below and the bound in saveSettings follow it when a
// transport is added. The labels in addTransportRow have to be extended by hand.
constexpr int TransportCount = int(sizeof TransportChoices / sizeof TransportChoices[0]);

// Turns a stored transport into its place in the list, for example Serial into 3. A kind that
// isn't in the array gives 0, which is TCP.
int transportIndex(ViscaTransportKind kind)
{
    for (int i = 0; i < TransportCount; ++i) {
        if (TransportChoices[i] == kind)
            return i;
    }
    return 0;
}

} // namespace

// The order matters. The form's widgets must exist before the slots point at them, both added rows
// must exist before showRowsFor uses them, and the USB names must be in the lists before
// loadSettings looks for a camera's device there.
MultiCameras::MultiCameras(CameraHub* hub, const QStringList& usbDevices, QWidget* parent, int discoveryWindowMs)
    : QDialog(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::MultiCameras>())
    , m_discoveryWindowMs(discoveryWindowMs)
{
    ui->setupUi(this);
    // The values fill Slot's members in the order they are declared, so reordering that struct
    // means reordering these rows. The members not given here stay null until addTransportRow and
    // addSerialRow set them.
    m_slots = {{
        {ui->camName1, ui->ipRadio1, ui->camIP1, ui->usbRadio1, ui->usbCam1, ui->onvifRadio1, ui->onvifRow1,
         ui->onvifPort1, ui->onvifUser1, ui->onvifPassword1},
        {ui->camName2, ui->ipRadio2, ui->camIP2, ui->usbRadio2, ui->usbCam2, ui->onvifRadio2, ui->onvifRow2,
         ui->onvifPort2, ui->onvifUser2, ui->onvifPassword2},
        {ui->camName3, ui->ipRadio3, ui->camIP3, ui->usbRadio3, ui->usbCam3, ui->onvifRadio3, ui->onvifRow3,
         ui->onvifPort3, ui->onvifUser3, ui->onvifPassword3},
        {ui->camName4, ui->ipRadio4, ui->camIP4, ui->usbRadio4, ui->usbCam4, ui->onvifRadio4, ui->onvifRow4,
         ui->onvifPort4, ui->onvifUser4, ui->onvifPassword4},
        {ui->camName5, ui->ipRadio5, ui->camIP5, ui->usbRadio5, ui->usbCam5, ui->onvifRadio5, ui->onvifRow5,
         ui->onvifPort5, ui->onvifUser5, ui->onvifPassword5},
        {ui->camName6, ui->ipRadio6, ui->camIP6, ui->usbRadio6, ui->usbCam6, ui->onvifRadio6, ui->onvifRow6,
         ui->onvifPort6, ui->onvifUser6, ui->onvifPassword6},
        {ui->camName7, ui->ipRadio7, ui->camIP7, ui->usbRadio7, ui->usbCam7, ui->onvifRadio7, ui->onvifRow7,
         ui->onvifPort7, ui->onvifUser7, ui->onvifPassword7},
        {ui->camName8, ui->ipRadio8, ui->camIP8, ui->usbRadio8, ui->usbCam8, ui->onvifRadio8, ui->onvifRow8,
         ui->onvifPort8, ui->onvifUser8, ui->onvifPassword8},
    }};
    // systemLocation() gives the full device path, such as /dev/ttyUSB0, where portName() would
    // give only ttyUSB0. The full path is also the form saveSettings stores.
    QStringList serialPorts;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        serialPorts.append(port.systemLocation());
    for (int i = 0; i < SlotCount; ++i) {
        Slot& slot = m_slots[size_t(i)];
        // The transport row comes first because addSerialRow finds its own place in the form by
        // looking for the transport list.
        addTransportRow(slot, i);
        addSerialRow(slot, i, serialPorts);
        // A change of kind fires toggled twice, for the button going off and the one coming on.
        // That does no harm, since showRowsFor works everything out afresh from the present state.
        // The index is captured by value because the loop variable is gone by then.
        for (QRadioButton* kind : {slot.ip, slot.usb, slot.onvif})
            connect(kind, &QRadioButton::toggled, this, [this, i] { showRowsFor(m_slots[size_t(i)]); });
        connect(slot.transport, qOverload<int>(&QComboBox::currentIndexChanged), this,
                [this, i] { showRowsFor(m_slots[size_t(i)]); });
        // No signal has fired yet, so the rows are set once by hand to match the form's initial
        // state.
        showRowsFor(slot);
    }
    m_findCameras = new QPushButton(tr("Find cameras"), this);
    m_findCameras->setObjectName(QStringLiteral("findCameras"));
    // The wait is rounded to the nearest second and is at least 1: 3000 ms gives 3, 1600 ms gives
    // 2, and 400 ms gives 0, which is raised to 1.
    m_findCameras->setToolTip(tr("Ask the network for ONVIF cameras (the answers take about %1 s); the one chosen "
                                 "goes into the first slot nobody set up")
                                  .arg(qMax(1, (m_discoveryWindowMs + 500) / 1000)));
    // Beside Cancel and OK, at the far end from them.
    ui->buttonLayout->insertWidget(0, m_findCameras);
    connect(m_findCameras, &QPushButton::clicked, this, &MultiCameras::findCameras);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    adjustSize();
    connect(ui->multiDlgOK, &QPushButton::clicked, this, &MultiCameras::onOKClicked);
    connect(ui->multiDlgCancel, &QPushButton::clicked, this, &MultiCameras::onCancelClicked);
    loadUSBCameraNames(usbDevices);
    loadSettings();
}

// Defined here and not in the header because unique_ptr needs the complete Ui::MultiCameras to
// delete it, and the header only declares that class.
MultiCameras::~MultiCameras() = default;

void MultiCameras::addTransportRow(Slot& slot, int index)
{
    slot.transport = new QComboBox(this);
    slot.transport->setObjectName(QStringLiteral("viscaTransport%1").arg(index + 1));
    // The labels must stand in the same order as TransportChoices, because the list's index is
    // used directly as an index into that array.
    slot.transport->addItems({tr("TCP"), tr("UDP"), tr("UDP, raw"), tr("Serial")});
    slot.transport->setToolTip(tr("How VISCA reaches the camera: TCP (port 5678), UDP with the 8-byte header "
                                  "(port 52381), plain VISCA over UDP (port 1259), or a serial line "
                                  "(RS-232/RS-422, up to seven cameras daisy-chained on one port)"));
    slot.transportLabel = new QLabel(tr("VISCA"), this);
    // Under the address it belongs to, in the slot's own form.
    if (auto* form = qobject_cast<QFormLayout*>(slot.address->parentWidget()->layout())) {
        // Looks up the address field's row and inserts just below it, so an address in row 1 puts
        // the transport in row 2 and moves later rows down.
        int row = 0;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(slot.address, &row, &role);
        form->insertRow(row + 1, slot.transportLabel, slot.transport);
    }
}

void MultiCameras::addSerialRow(Slot& slot, int index, const QStringList& ports)
{
    slot.serialRow = new QWidget(this);
    auto* row = new QHBoxLayout(slot.serialRow);
    row->setContentsMargins(0, 0, 0, 0);
    slot.serialPort = new QComboBox(slot.serialRow);
    slot.serialPort->setObjectName(QStringLiteral("serialPort%1").arg(index + 1));
    // Editable, so a port that isn't plugged in or wasn't listed can still be typed.
    slot.serialPort->setEditable(true);
    slot.serialPort->addItems(ports);
    // Adding items to an empty list selects the first one. Clearing the text keeps a port from
    // looking chosen when nobody chose it.
    slot.serialPort->setCurrentText(QString());
    slot.serialPort->setToolTip(tr("The serial device, e.g. /dev/ttyUSB0; cameras on one daisy chain share it"));
    slot.serialAddress = new QSpinBox(slot.serialRow);
    slot.serialAddress->setObjectName(QStringLiteral("serialAddress%1").arg(index + 1));
    // VISCA gives the devices on one chain the addresses 1 to 7, so the box accepts no others.
    slot.serialAddress->setRange(1, 7);
    slot.serialAddress->setPrefix(tr("Address "));
    slot.serialAddress->setToolTip(tr("The camera's place on the chain, 1 nearest the computer"));
    slot.serialBaud = new QComboBox(slot.serialRow);
    slot.serialBaud->setObjectName(QStringLiteral("serialBaud%1").arg(index + 1));
    // saveSettings turns this text back into a number, so the entries have to be plain digits.
    slot.serialBaud->addItems({QStringLiteral("9600"), QStringLiteral("38400")});
    slot.serialBaud->setToolTip(tr("The line's speed in baud, as set on the cameras"));
    row->addWidget(slot.serialPort, 1);
    row->addWidget(slot.serialAddress);
    row->addWidget(slot.serialBaud);
    if (auto* form = qobject_cast<QFormLayout*>(slot.address->parentWidget()->layout())) {
        int at = 0;
        QFormLayout::ItemRole role;
        form->getWidgetPosition(slot.transport, &at, &role);
        // The label isn't kept in the slot; showRowsFor gets it back from the form through the
        // field beside it.
        form->insertRow(at + 1, new QLabel(tr("Serial line"), this), slot.serialRow);
    }
}

void MultiCameras::showRowsFor(Slot& slot)
{
    const bool ip = slot.ip->isChecked();
    // The transport list keeps its choice when the slot changes kind, so Serial counts only
    // together with the IP button. A USB slot whose list still says Serial gets no serial row.
    const bool serial = ip && slot.transport->currentIndex() == transportIndex(ViscaTransportKind::Serial);
    // VISCA's way in means nothing for a USB or ONVIF camera.
    slot.transportLabel->setEnabled(ip);
    slot.transport->setEnabled(ip);
    // Shown only for a serial camera, so the other slots stay short.
    slot.serialRow->setVisible(serial);
    if (auto* form = qobject_cast<QFormLayout*>(slot.address->parentWidget()->layout())) {
        // Hiding the field doesn't hide its label, which would otherwise stay behind on a row of
        // its own.
        if (QWidget* label = form->labelForField(slot.serialRow))
            label->setVisible(serial);
    }
    // The address field is the IP or ONVIF camera's; a serial camera is found by its port.
    slot.address->setEnabled(!serial);
    slot.onvifRow->setEnabled(slot.onvif->isChecked());
}

QMenu* MultiCameras::newFoundMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("foundCameras"));
    // Each search makes a new menu, which deletes itself once closed, so they don't pile up under
    // the dialog.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void MultiCameras::findCameras()
{
    // The search object is made on first use and then kept. Its finished signal is therefore
    // connected once; connecting at each click would open one more menu with every search.
    if (!m_discovery) {
        m_discovery = new OnvifDiscovery(this);
        connect(m_discovery, &OnvifDiscovery::finished, this, [this](const QVector<OnvifDiscovery::Found>& found) {
            m_findCameras->setEnabled(true);
            m_findCameras->setText(tr("Find cameras"));
            QMenu* menu = newFoundMenu();
            // A disabled entry carries the message, so an empty result still shows a menu but
            // offers nothing to choose.
            if (found.isEmpty())
                menu->addAction(tr("No ONVIF camera answered"))->setEnabled(false);
            for (const OnvifDiscovery::Found& camera : found) {
                // A camera that gave no name is listed by its hardware text.
                const QString label = QStringLiteral("%1 (%2:%3)")
                                          .arg(camera.name.isEmpty() ? camera.hardware : camera.name, camera.address)
                                          .arg(camera.port);
                // The camera is captured by value, because the list of results belongs to the
                // signal and the operator chooses later.
                menu->addAction(label, this,
                                [this, camera] { fillFoundCamera(camera.address, camera.port, camera.name); });
            }
            // popup() returns at once and places the menu at the button's lower left corner.
            menu->popup(m_findCameras->mapToGlobal(QPoint(0, m_findCameras->height())));
        });
    }
    if (!m_discovery->start(m_discoveryWindowMs)) {
        // No socket or no route for the probe: said where the operator looks, no box.
        QMenu* menu = newFoundMenu();
        menu->addAction(tr("The search could not start: no network to ask"))->setEnabled(false);
        menu->popup(m_findCameras->mapToGlobal(QPoint(0, m_findCameras->height())));
        return;
    }
    // Reached only when the search has started. The button stays disabled until finished arrives,
    // which prevents a second search from overlapping; after a failed start it was never disabled
    // and can be clicked again.
    m_findCameras->setEnabled(false);
    m_findCameras->setText(tr("Searching…"));
}

int MultiCameras::fillFoundCamera(const QString& address, quint16 port, const QString& name)
{
    // The last slot is the answer if the loop finds no free one, and its kind, address and port
    // are then replaced.
    int index = SlotCount - 1;
    for (int i = 0; i < SlotCount; ++i) {
        const Slot& slot = m_slots[size_t(i)];
        const QString typed = slot.address->text().trimmed();
        // A serial camera shows 0.0.0.0 too, but it is set up.
        const bool serial = slot.transport->currentIndex() == transportIndex(ViscaTransportKind::Serial);
        // Free means an IP slot, not serial, whose address is blank or 0.0.0.0. USB and ONVIF
        // slots count as set up even with such an address.
        if (slot.ip->isChecked() && !serial && (typed.isEmpty() || typed == QLatin1String("0.0.0.0"))) {
            index = i;
            break;
        }
    }
    Slot& slot = m_slots[size_t(index)];
    // Checking the button runs showRowsFor through its signal, which enables the ONVIF row. User
    // and password are left for the operator to type.
    slot.onvif->setChecked(true);
    slot.address->setText(address);
    slot.onvifPort->setValue(port);
    // An unnamed camera leaves the slot's name as it was; a long name is cut to its first 64
    // characters.
    if (!name.isEmpty())
        slot.name->setText(name.left(64));
    // Callers count slots from 1, as the header's accessors do: a camera put in at index 2 returns
    // 3.
    return index + 1;
}

// The entries are stored before accept(), so a caller that acts on the accepted result already
// finds the new list in the settings.
void MultiCameras::onOKClicked()
{
    saveSettings();
    accept();
}

// Nothing needs undoing, since the form's edits have not been written anywhere.
void MultiCameras::onCancelClicked() { reject(); }

void MultiCameras::loadUSBCameraNames(const QStringList& names)
{
    for (Slot& slot : m_slots)
        slot.device->addItems(names);
}

// Fills the form in two passes. The stored entries supply what only they are read for here, namely
// transport, serial line, ONVIF port and user; the hub's cameras then supply name, kind and
// address, and have the last word on the kind. The ONVIF password isn't loaded, so its field stays
// empty.
void MultiCameras::loadSettings()
{
    QList<CameraEntry> stored;
    if (AppSettings* settings = m_hub->settings()) {
        stored = settings->getCameraEntries();
        for (int i = 0; i < SlotCount && i < stored.size(); ++i) {
            const CameraEntry& entry = stored.at(i);
            m_slots[i].transport->setCurrentIndex(transportIndex(entry.viscaTransport));
            if (entry.type == ONVIF_CAMERA) {
                m_slots[i].onvif->setChecked(true);
                // A stored port of 0 means none was set, and the form shows 80, the usual HTTP
                // port.
                m_slots[i].onvifPort->setValue(entry.onvifPort ? entry.onvifPort : 80);
                m_slots[i].onvifUser->setText(entry.onvifUser);
            }
            if (entry.viscaTransport == ViscaTransportKind::Serial) {
                // A serial camera's identifier is its port's path, the same value saveSettings
                // puts there.
                m_slots[i].serialPort->setCurrentText(entry.cameraId);
                m_slots[i].serialAddress->setValue(entry.serialAddress);
                m_slots[i].serialBaud->setCurrentText(QString::number(entry.serialBaud));
            }
        }
    }
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < SlotCount && i < cameras.size(); ++i) {
        CameraWrapper* cam = cameras.at(i);
        // An empty place in the hub's list is skipped but still counts, so later cameras stay in
        // their own slots.
        if (!cam)
            continue;
        Slot& slot = m_slots[i];
        slot.name->setText(cam->getCameraName());
        if (cam->getType() == ONVIF_CAMERA) {
            slot.onvif->setChecked(true);
            slot.address->setText(cam->getCameraId());
        } else if (cam->getType() == IP_CAMERA) {
            slot.ip->setChecked(true);
            // A serial camera's identifier is no address; its port shows in its own row.
            const bool serial = i < stored.size() && stored.at(i).viscaTransport == ViscaTransportKind::Serial;
            slot.address->setText(serial ? QStringLiteral("0.0.0.0") : cam->getCameraId());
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
    // Read before the new list is built, because values the form doesn't show are carried over
    // from here.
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
            // An empty selection has index -1, which the bound turns into 0, so the array is never
            // read outside its range.
            entry.viscaTransport = TransportChoices[qBound(0, slot.transport->currentIndex(), TransportCount - 1)];
            if (entry.viscaTransport == ViscaTransportKind::Serial) {
                // Replaces the address set just above, since the port's path identifies a serial
                // camera. Cameras on one chain share that path and differ by their serial address.
                entry.cameraId = slot.serialPort->currentText().trimmed();
                entry.deviceName = entry.cameraId;
                entry.serialAddress = slot.serialAddress->value();
                entry.serialBaud = slot.serialBaud->currentText().toInt();
            }
        } else if (slot.onvif->isChecked()) {
            entry.type = ONVIF_CAMERA;
            entry.cameraId = slot.address->text();
            entry.deviceName = slot.address->text();
            entry.onvifPort = quint16(slot.onvifPort->value());
            entry.onvifUser = slot.onvifUser->text();
            // Left empty, the stored password stays.
            if (!slot.onvifPassword->text().isEmpty())
                entry.onvifPassword = slot.onvifPassword->text();
        } else {
            entry.type = USB_CAMERA;
            entry.cameraId = slot.device->currentText();
            entry.deviceName = slot.device->currentText();
        }
        // The form does not show ports: an unchanged camera keeps the ones it was reached on.
        if (i < stored.size() && stored.at(i).type == entry.type && stored.at(i).cameraId == entry.cameraId
            && stored.at(i).viscaTransport == entry.viscaTransport) {
            // Kind, identifier and transport must all match. Moving a camera from TCP to UDP at
            // the same address drops the old ports, because a TCP port number would be wrong for
            // UDP.
            entry.onvifProfile = stored.at(i).onvifProfile;
            entry.viscaPort = stored.at(i).viscaPort;
            entry.httpPort = stored.at(i).httpPort;
            entry.rtspPort = stored.at(i).rtspPort;
            entry.viscaLocalPort = stored.at(i).viscaLocalPort;
        }
        // Each slot adds an entry, even an unused one, so the list has eight entries and an
        // entry's index remains its slot.
        entries.append(entry);
    }
    settings->saveCameraEntries(entries);
}
