#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class AppSettings;
class WebServiceControl;

namespace Ui {
class WebServerSettings;
}

// The web server's address and port, the web remote's password, its API key (shown here only, with
// "Copy" and "New key") and whether acting requests need it, whether it starts with the
// application, and whether the OBS and vMix clients run. Saving stores the choices and restarts the server and the
// clients at once.
class WebServerSettings : public QDialog
{
    Q_OBJECT

public:
    // What the machine's network interfaces offer, as far as the address choice cares.
    struct Interface
    {
        bool up = false;
        bool loopback = false;
        QList<QHostAddress> addresses;
    };

    WebServerSettings(AppSettings* settings, WebServiceControl* services, QWidget* parent = nullptr);
    ~WebServerSettings() override;

    // The IPv4 addresses of the interfaces that are up and not loopback, in order.
    static QStringList getNetworkInterfaces();
    static QStringList candidateAddresses(const QList<Interface>& interfaces);
    // The link text of the web remote at this address and port.
    static QString serverLink(const QString& address, int port);

    void fillNicCombo();
    void loadWebServerSettings();

public slots:
    void saveWebServerSettings();
    void copyServerUrl();
    void copyWebKey();
    // A new key at once, without "Save": the old one stops working.
    void renewWebKey();

private:
    // The address of the chosen entry; a typed or added entry without one is its text.
    QString chosenAddress() const;

    std::unique_ptr<Ui::WebServerSettings> ui;
    AppSettings* m_settings;
    WebServiceControl* m_services;
};
