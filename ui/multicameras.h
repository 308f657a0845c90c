#pragma once

#include <QDialog>
#include <QStringList>

#include <array>
#include <memory>

class CameraHub;
class OnvifDiscovery;
class QLabel;
class QMenu;
class QPushButton;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace Ui {
class MultiCameras;
}

// The eight camera slots, each a name and a VISCA camera at an IP address (or on a serial line), a USB
// device, or an ONVIF camera at the IP address. "OK" stores them; the caller then has the application
// rebuild its camera list.
class MultiCameras : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SlotCount = 8;
    static constexpr int DefaultDiscoveryWindowMs = 3000;

    // usbDevices: the attached USB cameras each slot may choose from. discoveryWindowMs: how long
    // "Find cameras" listens for answers to its probe.
    explicit MultiCameras(CameraHub* hub, const QStringList& usbDevices = {}, QWidget* parent = nullptr,
                          int discoveryWindowMs = DefaultDiscoveryWindowMs);
    ~MultiCameras() override;

    QLineEdit* nameEdit(int slot) const { return m_slots[slot - 1].name; }
    QLineEdit* addressEdit(int slot) const { return m_slots[slot - 1].address; }
    QRadioButton* ipRadio(int slot) const { return m_slots[slot - 1].ip; }
    QRadioButton* usbRadio(int slot) const { return m_slots[slot - 1].usb; }
    QComboBox* usbCombo(int slot) const { return m_slots[slot - 1].device; }
    QRadioButton* onvifRadio(int slot) const { return m_slots[slot - 1].onvif; }
    // How VISCA reaches the IP camera: "TCP", "UDP" (with the 8-byte header), "UDP, raw" or "Serial".
    QComboBox* transportCombo(int slot) const { return m_slots[slot - 1].transport; }
    // A serial camera: its port (the system's serial ports, or any path typed), address and speed.
    QComboBox* serialPortCombo(int slot) const { return m_slots[slot - 1].serialPort; }
    QSpinBox* serialAddressSpin(int slot) const { return m_slots[slot - 1].serialAddress; }
    QComboBox* serialBaudCombo(int slot) const { return m_slots[slot - 1].serialBaud; }
    // An ONVIF camera at the slot's address: its port, user and password (written to the credential
    // store only when typed; left empty, the stored one stays).
    QSpinBox* onvifPortSpin(int slot) const { return m_slots[slot - 1].onvifPort; }
    QLineEdit* onvifUserEdit(int slot) const { return m_slots[slot - 1].onvifUser; }
    QLineEdit* onvifPasswordEdit(int slot) const { return m_slots[slot - 1].onvifPassword; }
    QPushButton* findCamerasButton() const { return m_findCameras; }
    // Puts a found camera into the first slot nobody set up (the last slot when all are) as an ONVIF
    // camera; returns the slot.
    int fillFoundCamera(const QString& address, quint16 port, const QString& name);

public slots:
    void onOKClicked();
    void onCancelClicked();

private:
    struct Slot
    {
        QLineEdit* name = nullptr;
        QRadioButton* ip = nullptr;
        QLineEdit* address = nullptr;
        QRadioButton* usb = nullptr;
        QComboBox* device = nullptr;
        QRadioButton* onvif = nullptr;
        QWidget* onvifRow = nullptr;
        QSpinBox* onvifPort = nullptr;
        QLineEdit* onvifUser = nullptr;
        QLineEdit* onvifPassword = nullptr;
        QLabel* transportLabel = nullptr;
        QComboBox* transport = nullptr;
        QWidget* serialRow = nullptr;
        QComboBox* serialPort = nullptr;
        QSpinBox* serialAddress = nullptr;
        QComboBox* serialBaud = nullptr;
    };

    void addTransportRow(Slot& slot, int index);
    void addSerialRow(Slot& slot, int index, const QStringList& ports);
    // Enables or shows each row for what the slot is: VISCA's rows for an IP camera, the ONVIF
    // row for an ONVIF camera.
    void showRowsFor(Slot& slot);
    void findCameras();
    // The list under the button of what a search found, or why it found nothing.
    QMenu* newFoundMenu();

    void loadUSBCameraNames(const QStringList& names);
    void loadSettings();
    void saveSettings();

    CameraHub* m_hub;
    std::unique_ptr<Ui::MultiCameras> ui;
    std::array<Slot, SlotCount> m_slots;
    QPushButton* m_findCameras = nullptr;
    OnvifDiscovery* m_discovery = nullptr;
    int m_discoveryWindowMs;
};
