/*
 * Finds cameras by sending one SOAP probe over UDP and gathering the answers until a timer runs
 * out. start() opens a fresh socket, sends the probe and opens the window; read() turns datagrams
 * into entries of m_found as they arrive; finish() takes what is still queued, drops the socket
 * and emits the list. The window timer alone says whether a search runs, so a start() that fails
 * leaves isRunning() false.
 */
#include "camera/onvif/onvifdiscovery.h"

#include "base/logcategories.h"
#include "camera/onvif/onvifreplies.h"
#include "camera/onvif/onvifsoap.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>
#include <QUuid>

OnvifDiscovery::OnvifDiscovery(QObject* parent)
    : QObject(parent)
    , m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    connect(m_window, &QTimer::timeout, this, &OnvifDiscovery::finish);
}

OnvifDiscovery::~OnvifDiscovery() = default;

void OnvifDiscovery::setTarget(const QHostAddress& address, quint16 port)
{
    m_target = address;
    m_port = port;
}

bool OnvifDiscovery::isRunning() const { return m_window->isActive(); }

bool OnvifDiscovery::start(int windowMs)
{
    if (isRunning())
        return false;
    m_found.clear();
    // A start() that failed after opening its socket left it here; after finish() the pointer is
    // null.
    delete m_socket;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        qCWarning(lcCamera) << "camera discovery: no socket:" << m_socket->errorString();
        return false;
    }
    // Cameras on this machine (a simulator) hear the probe too.
    m_socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    // One hop: no router passes a multicast probe on.
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    connect(m_socket, &QUdpSocket::readyRead, this, &OnvifDiscovery::read);
    m_messageId = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_socket->writeDatagram(OnvifSoap::probe(m_messageId), m_target, m_port) < 0) {
        qCWarning(lcCamera) << "camera discovery: probe not sent:" << m_socket->errorString();
        return false;
    }
    // Kept between 100 ms and 30 s: 0 becomes 100, 60000 becomes 30000.
    m_window->start(qBound(100, windowMs, 30000));
    return true;
}

void OnvifDiscovery::read()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(64 * 1024);
        const OnvifReplies::ProbeMatches matches = OnvifReplies::readProbeMatches(datagram.data());
        if (!matches.ok())
            continue;
        for (const OnvifReplies::ProbeMatch& match : matches.matches) {
            if (m_found.size() >= MaxCameras)
                return;
            // The first http address; a camera listing none is reached where its answer came from.
            QUrl url;
            for (const QString& xaddr : match.xaddrs) {
                url = QUrl(xaddr);
                if (url.scheme() == QLatin1String("http") && !url.host().isEmpty())
                    break;
            }
            Found found;
            found.address = url.host().isEmpty() ? datagram.senderAddress().toString() : url.host();
            // An address that names no port means 80, and so does an empty url.
            found.port = quint16(url.port(80));
            found.name = match.name.left(128);
            found.hardware = match.hardware.left(128);
            found.xaddr = url.toString().left(512);
            // Address and port together identify a camera: a second answer for the same pair is
            // dropped and the first one's name stays, while two ports on one host give two
            // entries.
            const bool known = std::any_of(m_found.cbegin(), m_found.cend(), [&found](const Found& f) {
                return f.address == found.address && f.port == found.port;
            });
            if (!known)
                m_found.append(found);
        }
    }
}

void OnvifDiscovery::finish()
{
    if (m_socket) {
        // Answers may be queued whose readyRead has not been handled yet; they still count.
        read();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit finished(m_found);
}
