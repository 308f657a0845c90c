/*
 * Shows the stored web server settings, writes them back on save and restarts the services that
 * depend on them. Loading selects an entry of the address box, so the box is filled first. On save
 * the values are stored before the restart, because the server listens on the stored address and
 * port. A new API key takes a shorter path: it is stored and shown at once, without a save or a
 * restart.
 */
#include "ui/webserversettings.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "ui/webservicecontrol.h"
#include "ui_webserversettings.h"

#include <QApplication>
#include <QClipboard>
#include <QNetworkInterface>
#include <QPushButton>

WebServerSettings::WebServerSettings(AppSettings* settings, WebServiceControl* services, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::WebServerSettings>())
    , m_settings(settings)
    , m_services(services)
{
    ui->setupUi(this);
    // Replaces the default dialog flags, which in Qt 5 add a context help button to the title bar
    // on Windows.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    connect(ui->saveBtn, &QPushButton::clicked, this, &WebServerSettings::saveWebServerSettings);
    connect(ui->copyBtn, &QPushButton::clicked, this, &WebServerSettings::copyServerUrl);
    connect(ui->copyKeyBtn, &QPushButton::clicked, this, &WebServerSettings::copyWebKey);
    connect(ui->newKeyBtn, &QPushButton::clicked, this, &WebServerSettings::renewWebKey);
    fillNicCombo();
    loadWebServerSettings();
}

WebServerSettings::~WebServerSettings() = default;

// Copies what the system reports into plain Interface values, so the filtering in
// candidateAddresses() needs no real network hardware.
QStringList WebServerSettings::getNetworkInterfaces()
{
    QList<Interface> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : all) {
        Interface entry;
        entry.up = nic.flags().testFlag(QNetworkInterface::IsUp);
        entry.loopback = nic.flags().testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> addresses = nic.addressEntries();
        for (const QNetworkAddressEntry& address : addresses)
            entry.addresses.append(address.ip());
        interfaces.append(entry);
    }
    return candidateAddresses(interfaces);
}

QStringList WebServerSettings::candidateAddresses(const QList<Interface>& interfaces)
{
    QStringList result;
    for (const Interface& nic : interfaces) {
        // Loopback is left out here because fillNicCombo() offers it as an entry of its own.
        if (!nic.up || nic.loopback)
            continue;
        // One interface can add several entries. IPv6 is left out; such an address would need
        // brackets in front of the port, and the links built in this class add none.
        for (const QHostAddress& address : nic.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress::AnyIPv4)
                result.append(address.toString());
        }
    }
    return result;
}

// Gives rich text for a label, with address and port in the href; the visible words stay the same
// for every address.
QString WebServerSettings::serverLink(const QString& address, int port)
{
    return QStringLiteral("<a style = 'color:white' href='http://") + address + QLatin1Char(':') + QString::number(port)
        + QStringLiteral("'>Click here to visit website</a>");
}

void WebServerSettings::fillNicCombo()
{
    // The text is for the eye and the data is what gets stored, so a translated "All interfaces"
    // does not end up in the settings.
    ui->nicCmb->addItem(tr("All interfaces"), QStringLiteral("0.0.0.0"));
    ui->nicCmb->addItem(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    for (const QString& address : getNetworkInterfaces())
        ui->nicCmb->addItem(address, address);
}

QString WebServerSettings::chosenAddress() const
{
    const QString address = ui->nicCmb->currentData().toString();
    // An entry without data falls back to its visible text.
    return address.isEmpty() ? ui->nicCmb->currentText() : address;
}

void WebServerSettings::loadWebServerSettings()
{
    // The stored address shows even when no interface offers it now (a cable out, another network).
    const QString stored = m_settings->getServerNIC();
    int index = ui->nicCmb->findData(stored);
    // Without this entry the box would show another address, and the next save would store that
    // one over the operator's choice.
    if (index < 0) {
        ui->nicCmb->addItem(stored, stored);
        index = ui->nicCmb->count() - 1;
    }
    ui->nicCmb->setCurrentIndex(index);
    ui->webPasswordEdit->setText(m_settings->getWebPassword());
    ui->webKeyEdit->setText(m_settings->getWebKey());
    ui->requireKeyCheck->setChecked(m_settings->getWebKeyRequired());
    ui->portEdit->setText(QString::number(m_settings->getServerPortNum()));
    ui->startServerUponLanchCheck->setChecked(m_settings->getStartUponLaunch());
    // Built from the stored values, as the link should lead to where the server was told to
    // listen.
    ui->serverUrlLbl->setText(serverLink(m_settings->getServerNIC(), m_settings->getServerPortNum()));
    ui->enableOBSCtrlCheck->setChecked(m_settings->getEnableOBSCtrl());
    ui->enableVMixCtrlCheck->setChecked(m_settings->getEnableVMixCtrl());
}

void WebServerSettings::saveWebServerSettings()
{
    const QString address = chosenAddress();
    bool ok = false;
    int port = ui->portEdit->text().toInt(&ok, 10);
    // Text that is not a whole decimal number, such as "80a" or an empty field, is stored as port
    // 0.
    if (!ok)
        port = 0;
    m_settings->setServerNIC(address);
    m_settings->setServerPortNum(port);
    m_settings->setStartUponLaunch(ui->startServerUponLanchCheck->isChecked());
    // Into the credential store only; an empty field turns the password off.
    if (ui->webPasswordEdit->text() != m_settings->getWebPassword())
        m_settings->setWebPassword(ui->webPasswordEdit->text());
    // Written only on a change, so the warning marks the moment the requirement is dropped and is
    // not repeated by later saves.
    if (ui->requireKeyCheck->isChecked() != m_settings->getWebKeyRequired()) {
        m_settings->setWebKeyRequired(ui->requireKeyCheck->isChecked());
        if (!ui->requireKeyCheck->isChecked())
            qCWarning(lcWeb) << "the web API key is no longer required: any page in a browser on the network can act";
    }
    ui->serverUrlLbl->setText(serverLink(address, port));

    const bool obs = ui->enableOBSCtrlCheck->isChecked();
    const bool vmix = ui->enableVMixCtrlCheck->isChecked();
    m_settings->setEnableOBSCtrl(obs);
    m_settings->setEnableVMixCtrl(vmix);
    // The password and the API key are left out of the log.
    qCInfo(lcWeb) << "web server settings saved:" << address << port << "OBS" << obs << "vMix" << vmix;

    // Both clients are stopped whatever the boxes say: one that was switched off ends here, and
    // one that stays on starts afresh.
    m_services->stopObsWrapper();
    m_services->stopVMixWrapper();
    if (obs)
        m_services->startObsWrapper();
    if (vmix)
        m_services->startVMixWrapper();
    m_services->stopHttpServer();
    // The result is not needed here, since a failed start shows its reason itself.
    m_services->startHttpServer();
}

void WebServerSettings::copyServerUrl()
{
    // The stored address, not the one being edited.
    QApplication::clipboard()->setText(QStringLiteral("http://") + m_settings->getServerNIC() + QLatin1Char(':')
                                       + QString::number(m_settings->getServerPortNum()));
}

// Copies the stored key, not the field; renewWebKey() keeps the two the same.
void WebServerSettings::copyWebKey() { QApplication::clipboard()->setText(m_settings->getWebKey()); }

void WebServerSettings::renewWebKey()
{
    // Takes effect at once: the server reads the key for every request.
    ui->webKeyEdit->setText(m_settings->renewWebKey());
    qCInfo(lcWeb) << "a new web API key was made";
}
