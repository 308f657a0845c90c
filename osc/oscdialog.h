#pragma once

#include <QDialog>

class AppSettings;
class OscServer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTimer;

// "OSC Control": whether the OSC input listens, on which address and port, who gets feedback now,
// and the addresses a surface may send. OK stores the choices and applies them at once; what went
// wrong (an address that is not one, a port in use) shows in the dialog and the dialog stays open.
class OscDialog : public QDialog
{
    Q_OBJECT

public:
    OscDialog(AppSettings* settings, OscServer* server, QWidget* parent = nullptr);

    // The short reference of addresses shown in the dialog.
    static QString addressReference();

private:
    void save();
    void showStatus();
    void showSubscribers();

    AppSettings* m_settings;
    OscServer* m_server;
    QCheckBox* m_enabled;
    QLineEdit* m_address;
    QSpinBox* m_port;
    QLabel* m_status;
    QListWidget* m_subscribers;
    QTimer* m_refresh;
};
