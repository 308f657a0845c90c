/*
 * Builds the OSC settings window and keeps it in step with a running server. The constructor fills
 * the fields from the stored settings, then follows the server's signals and a one-second timer,
 * so the status line and the subscriber list stay current while the window is open. OK goes
 * through save(), which checks the address, stores the choice and then asks the server to apply
 * it. The status label is shared: it shows the server's state, and also why an OK did not close
 * the window.
 */
#include "osc/oscdialog.h"

#include "osc/oscserver.h"
#include "osc/oscsettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The dialog keeps both pointers without owning them. The input widgets start without a parent and
// get one when the layouts are installed; the timer is in no layout, so it takes the dialog as its
// parent here.
OscDialog::OscDialog(AppSettings* settings, OscServer* server, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_server(server)
    , m_enabled(new QCheckBox(tr("Listen for OSC control surfaces")))
    , m_address(new QLineEdit)
    , m_port(new QSpinBox)
    , m_status(new QLabel)
    , m_subscribers(new QListWidget)
    , m_refresh(new QTimer(this))
{
    setWindowTitle(tr("OSC Control"));
    m_enabled->setObjectName(QStringLiteral("oscEnabled"));
    m_address->setObjectName(QStringLiteral("oscAddress"));
    m_address->setToolTip(tr("127.0.0.1 takes surfaces on this computer only; a network address lets others in"));
    m_port->setObjectName(QStringLiteral("oscPort"));
    // Port 0 cannot be chosen, and the upper bound keeps the narrowing to quint16 in save()
    // lossless.
    m_port->setRange(1, 65535);
    m_status->setObjectName(QStringLiteral("oscStatus"));
    m_status->setWordWrap(true);
    m_subscribers->setObjectName(QStringLiteral("oscSubscribers"));
    m_subscribers->setMaximumHeight(90);

    // The fields show what is stored, which may differ from what the server runs with now; the
    // status line tells the latter.
    const OscSettings stored = OscSettings::load(m_settings);
    m_enabled->setChecked(stored.enabled);
    m_address->setText(stored.address.toString());
    m_port->setValue(stored.port);

    auto* reference = new QPlainTextEdit(addressReference());
    reference->setObjectName(QStringLiteral("oscReference"));
    reference->setReadOnly(true);
    reference->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(tr("Address:"), m_address);
    form->addRow(tr("UDP port:"), m_port);
    form->addRow(m_status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK leads to save() and not to accept(), so that a bad address or a failed start can keep the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &OscDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("Subscribers (feedback goes to them):")));
    layout->addWidget(m_subscribers);
    layout->addWidget(new QLabel(tr("Addresses:")));
    layout->addWidget(reference, 1);
    layout->addWidget(buttons);
    resize(560, 520);

    connect(m_server, &OscServer::subscribersChanged, this, &OscDialog::showSubscribers);
    connect(m_server, &OscServer::listeningChanged, this, &OscDialog::showStatus);
    // The leases' time left.
    m_refresh->setInterval(1000);
    connect(m_refresh, &QTimer::timeout, this, &OscDialog::showSubscribers);
    m_refresh->start();
    // The signals tell only of later changes, so the present state is drawn once by hand.
    showStatus();
    showSubscribers();
}

// This text is written by hand: an address or range changed in the dispatcher has to be changed
// here too.
QString OscDialog::addressReference()
{
    return tr("In (numbers as int or float; out of range clamps):\n"
              "/camvela/camera i            choose and connect camera 1-8\n"
              "/camvela/pantilt ff          x, y in -1..1 (right, up > 0); 0 0 stops\n"
              "/camvela/zoom f              > 0 tele, < 0 wide, 0 stops\n"
              "/camvela/focus f             > 0 far, < 0 near, 0 stops\n"
              "/camvela/home                home position\n"
              "/camvela/autofocus i         0 off, 1 on\n"
              "/camvela/preset/recall i     recall preset 1-127\n"
              "/camvela/preset/set i        store preset 1-127\n"
              "/camvela/subscribe i         feedback to your address at this port (5 minutes)\n"
              "/camvela/unsubscribe i       no more feedback to that port\n"
              "\n"
              "Feedback out:\n"
              "/camvela/selected i\n"
              "/camvela/camera/N/name s\n"
              "/camvela/camera/N/state s    connected, connecting, not responding, reconnecting,\n"
              "                             unreachable, not connected, not configured\n"
              "/camvela/camera/N/tally s    program, preview, off\n"
              "/camvela/preset/N/name s     presets 1-9 of the current camera\n"
              "/camvela/refused s           why a command was not carried out");
}

// A bad address returns before anything is stored or applied. When apply() fails the choice is
// already stored, and the dialog stays open for another try.
void OscDialog::save()
{
    OscSettings chosen;
    chosen.enabled = m_enabled->isChecked();
    chosen.address = OscSettings::parseAddress(m_address->text());
    chosen.port = quint16(m_port->value());
    // The address is checked even when listening is switched off, so an unreadable one is not
    // stored.
    if (chosen.address.isNull()) {
        m_status->setText(
            tr("\"%1\" is not an IP address. Use 127.0.0.1 for this computer only.").arg(m_address->text().left(64)));
        m_address->setFocus();
        return;
    }
    chosen.save(m_settings);
    if (!m_server->apply(chosen)) {
        m_status->setText(m_server->errorString());
        return;
    }
    accept();
}

// A listening server comes first; its error text is shown only while it is not listening.
void OscDialog::showStatus()
{
    if (m_server->isListening())
        m_status->setText(tr("Listening on %1:%2").arg(m_server->address().toString()).arg(m_server->port()));
    else if (!m_server->errorString().isEmpty())
        m_status->setText(m_server->errorString());
    else
        m_status->setText(tr("Not listening"));
}

void OscDialog::showSubscribers()
{
    const QList<OscServer::Subscriber> list = m_server->subscribers();
    QStringList lines;
    const qint64 now = m_server->now();
    for (const OscServer::Subscriber& s : list) {
        // Milliseconds become whole seconds, rounded down: 299500 ms left is 299 s, shown as 4:59.
        // A lease that has run out but is still listed shows 0:00 and not a negative time.
        const qint64 left = std::max<qint64>(0, (s.expiresAt - now) / 1000);
        lines << tr("%1:%2 (%3:%4 left)")
                     .arg(s.address.toString())
                     .arg(s.port)
                     .arg(left / 60)
                     .arg(left % 60, 2, 10, QLatin1Char('0'));
    }
    if (lines.isEmpty())
        lines << tr("none");
    m_subscribers->clear();
    m_subscribers->addItems(lines);
}
