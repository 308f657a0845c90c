#pragma once

#include <QDialog>
#include <QStringList>

#include <array>
#include <memory>

class CameraHub;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace Ui {
class MultiCameras;
}

// The eight camera slots, each a name and either an IP address or a USB device. "OK" stores them;
// the caller then has the application rebuild its camera list.
class MultiCameras : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SlotCount = 8;

    // usbDevices: the attached USB cameras each slot may choose from.
    explicit MultiCameras(CameraHub* hub, const QStringList& usbDevices = {}, QWidget* parent = nullptr);
    ~MultiCameras() override;

    QLineEdit* nameEdit(int slot) const { return m_slots[slot - 1].name; }
    QLineEdit* addressEdit(int slot) const { return m_slots[slot - 1].address; }
    QRadioButton* ipRadio(int slot) const { return m_slots[slot - 1].ip; }
    QRadioButton* usbRadio(int slot) const { return m_slots[slot - 1].usb; }
    QComboBox* usbCombo(int slot) const { return m_slots[slot - 1].device; }
    // How VISCA reaches the IP camera: "TCP", "UDP" (with the 8-byte header) or "UDP, raw".
    QComboBox* transportCombo(int slot) const { return m_slots[slot - 1].transport; }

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
        QComboBox* transport = nullptr;
    };

    void loadUSBCameraNames(const QStringList& names);
    void loadSettings();
    void saveSettings();

    CameraHub* m_hub;
    std::unique_ptr<Ui::MultiCameras> ui;
    std::array<Slot, SlotCount> m_slots;
};
