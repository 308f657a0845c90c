/*
 * Controls one camera over a VISCA TCP socket and reads its snapshot and device configuration over
 * HTTP. Commands go to the socket at once, while inquiries wait in a queue whose head is the one
 * at the camera; a reply, a refusal or a timeout removes the head and sends the next. Incoming
 * bytes are cut into frames, matched with what was sent and decoded into this object. The
 * connected signal must come before any inquiry, since it clears the session and starts the timer
 * that polls the status.
 */
#include "camera/ipcamera.h"

#include "base/logcategories.h"
#include "camera/camerapaths.h"
#include "camera/deviceconfparser.h"
#include "camera/viscacommands.h"
#include "camera/viscareplydecoder.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Pan and tilt positions are 16-bit camera units, 14.4 of them to a degree.
constexpr double UnitsPerDegree = 14.4;

// The cast cuts towards zero and does not round: 100 units are 6.94 degrees and give 6.
int toDegrees(double units) { return int(units / UnitsPerDegree); }

} // namespace

IPCamera::IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, QObject* parent)
    : IPCamera(cameraId, cameraName, deviceName, Ports(), parent)
{ }

// The socket, managers and timers are children of this object, so Qt deletes them with it. Nothing
// is opened or started here: connectCamera() opens the socket and onClientConnected() starts the
// poll.
IPCamera::IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, Ports ports,
                   QObject* parent)
    : CameraWrapper(IP_CAMERA, cameraId, cameraName, deviceName, parent)
    , socket(new QTcpSocket(this))
    , imageManager(new QNetworkAccessManager(this))
    , nameManager(new QNetworkAccessManager(this))
    , infoTimer(new QTimer(this))
    , replyTimer(new QTimer(this))
    , ports(ports)
{
    infoTimer->setInterval(PollIntervalMs);
    // One timeout gives up one inquiry; executeCommand() starts the timer again for the next.
    replyTimer->setSingleShot(true);
    replyTimer->setInterval(ReplyTimeoutMs);
    connect(socket, &QTcpSocket::connected, this, &IPCamera::onClientConnected);
    connect(socket, &QTcpSocket::disconnected, this, &IPCamera::onClientDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &IPCamera::onClientError);
    connect(socket, &QTcpSocket::readyRead, this, &IPCamera::onReadyRead);
    connect(infoTimer, &QTimer::timeout, this, &IPCamera::onTimer);
    connect(replyTimer, &QTimer::timeout, this, &IPCamera::onReplyTimeout);
    // Two managers, so each kind of HTTP reply reaches its own handler and nobody has to tell
    // snapshots from configuration pages.
    connect(imageManager, &QNetworkAccessManager::finished, this, &IPCamera::onFinishDownloadImage);
    connect(nameManager, &QNetworkAccessManager::finished, this, &IPCamera::onGetName);
}

// The child objects are deleted by the QObject base, after the members of this class are gone.
// Whatever could still call back has to be cut off in this body.
IPCamera::~IPCamera()
{
    infoTimer->stop();
    replyTimer->stop();
    // The socket's last notices must not reach a half-destroyed camera.
    socket->disconnect(this);
    imageManager->disconnect(this);
    nameManager->disconnect(this);
    commandQueue.clear();
}

QUrl IPCamera::cameraUrl(const QString& host, quint16 port, const QString& path, const QString& query)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    // Port 80 is left out of the URL; 8080 appears as :8080 after the host.
    if (port != DefaultHttpPort)
        url.setPort(port);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// Connection

bool IPCamera::isUnconfiguredAddress(const QString& cameraId)
{
    // A host name does not parse as an address and leaves a null one, which equals neither
    // wildcard, so names count as configured.
    const QHostAddress address(cameraId.trimmed());
    return address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
}

// Calling this on a live link restarts it. The connect runs in the background; its outcome arrives
// in onClientConnected() or onClientError().
void IPCamera::connectCamera()
{
    disconnectCamera();
    // Tested after the disconnect, so a camera changed to an unconfigured address still loses its
    // old link.
    if (isUnconfiguredAddress(cameraId)) {
        qCWarning(lcCamera) << "not connecting: no camera is configured at" << cameraId;
        return;
    }
    // A close still flushing its last packets would make the new connect fail.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        // abort() throws away unsent bytes, so flush() first hands the system what it will take
        // without blocking.
        socket->flush();
        socket->abort();
    }
    qCDebug(lcCamera) << "connecting to" << cameraId << "port" << ports.visca;
    socket->connectToHost(cameraId, ports.visca, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// close() lets buffered bytes go out first, so the disconnected signal, and the reset that hangs
// on it, may come after this returns.
void IPCamera::disconnectCamera()
{
    if (socket->isOpen())
        socket->close();
}

// Runs at both ends of a connection so that nothing carries over. Half a frame would spoil the
// first new one, and an inquiry left in the queue would pass for one in flight, so addToQue()
// would never write again.
void IPCamera::resetSession()
{
    awaitedType = DIRECT_COMMAND;
    infoStep = 0;
    commandQueue.clear();
    assembler.reset();
    matcher.reset();
    replyTimer->stop();
    speedsInRange = false;
    // 0 stands for "no drive sent yet"; retryWithSpeedsInRange() ignores it.
    lastPanTiltSerial = 0;
}

void IPCamera::onClientConnected()
{
    qCInfo(lcCamera) << "connected to" << cameraId;
    // Must precede the timer start, so the poll begins at step 0 with an empty queue. The first
    // poll step comes one interval later, not at once.
    resetSession();
    infoTimer->start(PollIntervalMs);
    sendDevNameRequest();
    emit clientConnected();
}

// Nothing here reconnects; that is left to whoever receives clientDisconnected().
void IPCamera::onClientDisconnected()
{
    qCInfo(lcCamera) << "disconnected from" << cameraId;
    infoTimer->stop();
    resetSession();
    emit clientDisconnected();
}

// Only reports. A refused connect has no session to clean up, and an established link that drops
// also raises disconnected, which does the cleanup.
void IPCamera::onClientError()
{
    const QString text = socket->errorString();
    qCWarning(lcCamera) << "socket error on" << cameraId << ":" << text;
    emit clientError(text);
}

void IPCamera::onReadyRead() { readBytes(); }

void IPCamera::onTimer() { loadCameraInfo(); }

// Packets and the inquiry queue

void IPCamera::sendPacket(const QByteArray& packet) { writePacket(packet, DIRECT_COMMAND); }

// Commands and inquiries both reach the socket through here, so the matcher knows each packet in
// the order written. With a closed socket the packet is dropped silently and not registered.
void IPCamera::writePacket(QByteArray packet, COMMANDTYPE type)
{
    if (!socket->isOpen())
        return;
    // Set once the camera has refused a speed. Inquiries are left alone, and an empty result means
    // the packet goes out as it was.
    if (speedsInRange && type == DIRECT_COMMAND) {
        const QByteArray inRange = ViscaCommands::withSpeedsInRange(packet);
        if (!inRange.isEmpty())
            packet = inRange;
    }
    // Registered after the speeds are corrected, so a refusal leads back to the bytes really sent.
    const quint64 serial = matcher.sent(packet, type);
    // Lets retryWithSpeedsInRange() tell whether a refused drive has since been overtaken by a
    // newer one.
    if (ViscaCommands::isPanTiltDrive(packet))
        lastPanTiltSerial = serial;
    socket->write(packet);
}

// Direct commands bypass the queue; inquiries join it. The rule to keep: while the queue is not
// empty, its head is the inquiry already written and the others have not been sent.
void IPCamera::addToQue(const char* data, int length, COMMANDTYPE type)
{
    // Guards the copy into the fixed buffer below; an empty packet is dropped here too.
    if (length <= 0 || length > COMMAND::MaxLength) {
        qCWarning(lcCamera) << "packet of" << length << "bytes not sent";
        return;
    }
    auto command = std::make_unique<COMMAND>();
    std::memcpy(command->bytes, data, size_t(length));
    command->length = length;
    command->commandType = type;

    // The command is freed on return. That works because executeCommand() keeps no pointer and
    // writes from a copy of the bytes.
    if (type == DIRECT_COMMAND) {
        executeCommand(command.get());
        return;
    }
    // Nothing could answer an inquiry written now, and it would block the queue's head for good.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A silent camera must not make the queue grow: one entry of each kind is enough.
    const bool alreadyWaiting = std::any_of(commandQueue.cbegin(), commandQueue.cend(),
                                            [type](const auto& queued) { return queued->commandType == type; });
    // The head in flight counts as waiting, so a zoom inquiry asked for again before its reply is
    // not sent twice.
    if (alreadyWaiting) {
        qCDebug(lcCamera) << "inquiry" << type << "already waiting on" << cameraId;
        return;
    }
    commandQueue.push_back(std::move(command));
    // Size 1 means nothing was in flight, so no reply would come to set the queue going. With zoom
    // and then focus asked for, zoom is written here and focus waits for moveToNextCommand().
    if (commandQueue.size() == 1)
        executeCommand(commandQueue.front().get());
}

// Only borrows the command: an inquiry stays at the head of the queue until it is answered or
// given up.
void IPCamera::executeCommand(COMMAND* command)
{
    // A direct command sent in between must not hide which inquiry is still awaited.
    if (command->commandType != DIRECT_COMMAND)
        awaitedType = command->commandType;
    writePacket(QByteArray(command->bytes, command->length), command->commandType);
    // Only inquiries are timed, because only they hold up the queue.
    if (isInquiryType(command->commandType) && socket->isOpen())
        replyTimer->start();
}

// The one place that removes the head, reached after a reply, a refusal or a timeout.
void IPCamera::moveToNextCommand()
{
    if (commandQueue.empty())
        return;
    commandQueue.pop_front();
    // Answered or given up, it is awaited no more; a late answer must not be taken for the next one's.
    matcher.dropInquiry();
    // Dropping the old inquiry and stopping the timer both come before the next send, since
    // executeCommand() registers the new inquiry and starts this timer again.
    replyTimer->stop();
    if (!commandQueue.empty())
        executeCommand(commandQueue.front().get());
}

// Without this, one lost reply would stall the queue: its head would stay, and later inquiries
// would only line up behind it. The status keeps its last value.
void IPCamera::onReplyTimeout()
{
    if (commandQueue.empty())
        return;
    qCDebug(lcCamera) << "no reply to inquiry" << awaitedType << "from" << cameraId << "within" << ReplyTimeoutMs
                      << "ms, going on";
    moveToNextCommand();
}

// Replies

void IPCamera::readBytes() { handleIncoming(socket->readAll()); }

// TCP keeps no message borders, so a chunk may hold part of a frame or several. The assembler
// keeps an unfinished rest for the next call.
void IPCamera::handleIncoming(const QByteArray& chunk)
{
    const QVector<QByteArray> frames = assembler.feed(chunk);
    for (const QByteArray& frame : frames)
        analyzeBuffer(frame);
}

void IPCamera::analyzeBuffer(const QByteArray& frame)
{
    using Kind = ViscaReplyMatcher::Kind;
    const ViscaReplyMatcher::Match match = matcher.match(frame);
    // A slow camera still answering older messages has not had its turn at the inquiry yet.
    if (match.answeredEarlier && replyTimer->isActive())
        replyTimer->start();
    switch (match.kind) {
    // The refused packet was a direct command, so the inquiry in flight is still awaited and the
    // queue does not move.
    case Kind::CommandError:
        qCDebug(lcCamera) << "command" << match.command.toHex(' ') << "refused by" << cameraId << ":"
                          << frame.toHex(' ');
        retryWithSpeedsInRange(match);
        return;
    // A refusal is an answer too: the queue goes on at once and does not wait for the timeout.
    case Kind::InquiryError:
        qCDebug(lcCamera) << "inquiry" << match.inquiry << "refused by" << cameraId << ":" << frame.toHex(' ');
        moveToNextCommand();
        return;
    case Kind::Acknowledged:
    case Kind::Completed:
    case Kind::Unmatched:
        emit clientStatusUpdated();
        return;
    case Kind::InquiryReply:
        break;
    }
    const COMMANDTYPE answered = match.inquiry;
    // A reply that cannot be decoded still ends its inquiry; only the status is left as it was.
    if (!match.decodable || !ViscaReplyDecoder::decode(answered, frame, *this))
        qCDebug(lcCamera) << "reply" << frame.toHex(' ') << "to inquiry" << answered << "left the status unchanged";
    // Comes before the signals, so their slots run with the next inquiry already on its way.
    moveToNextCommand();
    // Only a reply to this inquiry announces a finished cycle; if it is refused or times out, no
    // such signal is sent.
    if (answered == INQ_WB_MODE)
        emit clientReadOneCycle();
    emit clientStatusUpdated();
}

// A camera strict about the VISCA speed ranges refuses a drive with speed 00 on its still axis.
void IPCamera::retryWithSpeedsInRange(const ViscaReplyMatcher::Match& refusal)
{
    // Only the latest drive: resending an older one would undo the stop sent after it.
    if (refusal.errorCode != 0x02 || refusal.serial == 0 || refusal.serial != lastPanTiltSerial)
        return;
    // Empty when there is no corrected form to send; the retry then ends.
    const QByteArray inRange = ViscaCommands::withSpeedsInRange(refusal.command);
    if (inRange.isEmpty())
        return;
    // From now on writePacket() corrects direct commands before sending, until resetSession()
    // clears the flag. The message is logged once per connection.
    if (!speedsInRange) {
        speedsInRange = true;
        qCInfo(lcCamera) << cameraId << "refuses speeds outside the VISCA ranges; drives carry speeds 01 and up";
    }
    sendPacket(inRange);
}

// Status poll

void IPCamera::loadCameraInfo() { infoStep = runPollStep(infoStep); }

// Shared by the getters below. They return at once; the value arrives later through
// analyzeBuffer(), which then emits clientStatusUpdated().
void IPCamera::queueInquiry(COMMANDTYPE type)
{
    const QByteArray packet = ViscaCommands::inquiry(type);
    addToQue(packet.constData(), packet.size(), type);
}

void IPCamera::getZoomInfo() { queueInquiry(INQ_ZOOM); }

void IPCamera::getFocusInfo() { queueInquiry(INQ_FOCUS); }

void IPCamera::getAFInfo() { queueInquiry(INQ_AF_MODE); }

void IPCamera::getShutterInfo() { queueInquiry(INQ_SHUTTER); }

void IPCamera::getIrisInfo() { queueInquiry(INQ_IRIS); }

void IPCamera::getBrightInfo() { queueInquiry(INQ_BRIGHT); }

void IPCamera::getPanTiltInfo() { queueInquiry(INQ_PAN_TILT); }

void IPCamera::getLuminanceInfo() { queueInquiry(INQ_LUMINANCE); }

void IPCamera::getContrastInfo() { queueInquiry(INQ_CONTRAST); }

void IPCamera::getHueInfo() { queueInquiry(INQ_HUE); }

void IPCamera::getAeMode() { queueInquiry(INQ_AE_MODE); }

void IPCamera::getWBMode() { queueInquiry(INQ_WB_MODE); }

// Angles

int IPCamera::getPanLeftAngle(int position) { return toDegrees(65535.0 - position); }

// Right and up count upwards from 0, so the position is itself the distance: 1440 gives 100
// degrees.
int IPCamera::getPanRightAngle(int position) { return toDegrees(position); }

int IPCamera::getTiltUpAngle(int position) { return toDegrees(position); }

// Down, like left, counts backwards from 65535, so the distance is what is missing to it: 65103
// leaves 432 units, 30 degrees.
int IPCamera::getTiltDownAngle(int position) { return toDegrees(65535.0 - position); }

// HTTP

void IPCamera::downloadImage(int presetNum)
{
    // The URL is the same for every preset. The number only travels in pendingDownloads, to choose
    // the file and fill the signal.
    const QUrl url = cameraUrl(cameraId, ports.http, QStringLiteral("/snapshot.jpg"));
    QNetworkReply* reply = imageManager->get(QNetworkRequest(url));
    pendingDownloads.insert(reply, presetNum);
}

void IPCamera::onFinishDownloadImage(QNetworkReply* reply)
{
    // Forget the reply whatever happens: it is released below.
    const int presetNum = pendingDownloads.take(reply);
    // A failed download emits clientError() and no clientFinishDownload(), so a caller that waits
    // has to listen to both.
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcCamera) << "snapshot of preset" << presetNum << "from" << cameraId
                            << "failed:" << reply->errorString();
        emit clientError(reply->errorString());
        // Deleted later because this slot runs inside the reply's own finished signal.
        reply->deleteLater();
        return;
    }
    const QString path = getDownloadImagePath(cameraId, presetNum);
    QFile file(path);
    // Truncate matters when a preset is taken again: a smaller picture would otherwise keep the
    // tail of the old one.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(reply->readAll());
        file.flush();
        // Closed before the signal, so a listener can read the whole picture.
        file.close();
    } else {
        qCWarning(lcCamera) << "cannot write snapshot" << path << ":" << file.errorString();
    }
    emit clientFinishDownload(presetNum);
    reply->deleteLater();
}

// Uses HTTP and its own manager, so it neither waits for the inquiry queue nor holds it up. The
// answer comes to onGetName().
void IPCamera::sendDevNameRequest()
{
    const QUrl url
        = cameraUrl(cameraId, ports.http, QStringLiteral("/cgi-bin/param.cgi"), QStringLiteral("get_device_conf"));
    nameManager->get(QNetworkRequest(url));
}

QStringList IPCamera::processDevNameReply(const QString& text) { return DeviceConfParser::splitLines(text); }

void IPCamera::onGetName(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcCamera) << "device configuration of" << cameraId << "failed:" << reply->errorString();
        emit clientError(reply->errorString());
        reply->deleteLater();
        return;
    }
    const DeviceConfParser::Result conf = DeviceConfParser::parse(reply->readAll());
    // A field the page does not contain keeps its earlier value.
    if (conf.deviceName)
        deviceName = *conf.deviceName;
    if (conf.serialNumber)
        serialNumber = *conf.serialNumber;
    emit clientFinishGetName();
    reply->deleteLater();
}

// Commands: each is written at once, never queued.

void IPCamera::moveTopOnce(int panSpeed, int tiltSpeed) { sendPacket(ViscaCommands::moveTopOnce(panSpeed, tiltSpeed)); }

// Returns once the bytes are handed to the socket, not when the camera has obeyed.
void IPCamera::moveLeftOnce(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::moveLeftOnce(panSpeed, tiltSpeed));
}

void IPCamera::moveBottomOnce(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::moveBottomOnce(panSpeed, tiltSpeed));
}

void IPCamera::moveRightOnce(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::moveRightOnce(panSpeed, tiltSpeed));
}

// Goes out ahead of inquiries still waiting in the queue, so polling does not delay a stop.
void IPCamera::stopMoving(int panSpeed, int tiltSpeed) { sendPacket(ViscaCommands::stopMoving(panSpeed, tiltSpeed)); }

void IPCamera::stopZooming() { sendPacket(ViscaCommands::stopZooming()); }

void IPCamera::moveHome() { sendPacket(ViscaCommands::moveHome()); }

void IPCamera::zoomInOnce(int zoomSpeed) { sendPacket(ViscaCommands::zoomInOnce(zoomSpeed)); }

void IPCamera::zoomOutOnce(int zoomSpeed) { sendPacket(ViscaCommands::zoomOutOnce(zoomSpeed)); }

void IPCamera::angleUpLeft(int panSpeed, int tiltSpeed) { sendPacket(ViscaCommands::angleUpLeft(panSpeed, tiltSpeed)); }

void IPCamera::angleUpRight(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::angleUpRight(panSpeed, tiltSpeed));
}

void IPCamera::angleDownRight(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::angleDownRight(panSpeed, tiltSpeed));
}

void IPCamera::angleDownLeft(int panSpeed, int tiltSpeed)
{
    sendPacket(ViscaCommands::angleDownLeft(panSpeed, tiltSpeed));
}

void IPCamera::autoFocusChange(bool on) { sendPacket(ViscaCommands::autoFocusChange(on)); }

void IPCamera::focusInOnce(int focusSpeed) { sendPacket(ViscaCommands::focusInOnce(focusSpeed)); }

void IPCamera::focusOutOnce(int focusSpeed) { sendPacket(ViscaCommands::focusOutOnce(focusSpeed)); }

void IPCamera::stopFocusing() { sendPacket(ViscaCommands::stopFocusing()); }

// Only sends the command; a picture for the preset needs its own downloadImage() call.
void IPCamera::setPreset(int presetNum) { sendPacket(ViscaCommands::setPreset(presetNum)); }

void IPCamera::recallPreset(int presetNum) { sendPacket(ViscaCommands::recallPreset(presetNum)); }

// Setters leave the status held here untouched; a new value shows once an inquiry has been
// answered.
void IPCamera::changeIris(int value) { sendPacket(ViscaCommands::changeIris(value)); }

void IPCamera::resetIris() { sendPacket(ViscaCommands::resetIris()); }

void IPCamera::changeShutter(int index) { sendPacket(ViscaCommands::changeShutter(index)); }

void IPCamera::resetShutter() { sendPacket(ViscaCommands::resetShutter()); }

void IPCamera::changeBrightness(int value) { sendPacket(ViscaCommands::changeBrightness(value)); }

void IPCamera::increaseBrightness() { sendPacket(ViscaCommands::increaseBrightness()); }

void IPCamera::reduceBrightness() { sendPacket(ViscaCommands::reduceBrightness()); }

void IPCamera::resetBrightness() { sendPacket(ViscaCommands::resetBrightness()); }

void IPCamera::setAeMode(int index) { sendPacket(ViscaCommands::setAeMode(index)); }

void IPCamera::setWbMode(int index) { sendPacket(ViscaCommands::setWbMode(index)); }

void IPCamera::setLuminance(int value) { sendPacket(ViscaCommands::setLuminance(value)); }

void IPCamera::setContrast(int value) { sendPacket(ViscaCommands::setContrast(value)); }

void IPCamera::setHue(int value) { sendPacket(ViscaCommands::setHue(value)); }

void IPCamera::setOnePushTrigger() { sendPacket(ViscaCommands::setOnePushTrigger()); }

void IPCamera::osdMenuToggle() { sendPacket(ViscaCommands::osdMenuToggle()); }

void IPCamera::osdMenuEnter() { sendPacket(ViscaCommands::osdMenuEnter()); }

void IPCamera::osdMenuBack() { sendPacket(ViscaCommands::osdMenuBack()); }

void IPCamera::imageFlip(bool on) { sendPacket(ViscaCommands::imageFlip(on)); }

void IPCamera::imageMirror(bool on) { sendPacket(ViscaCommands::imageMirror(on)); }

void IPCamera::setCallPresetSpeed(int index) { sendPacket(ViscaCommands::setCallPresetSpeed(index)); }

// Tilt comes first here and in setDownLeftLimit(), while the moves take pan first. All are ints,
// so the compiler will not notice a swap.
void IPCamera::setUpRightLimit(int tiltPosition, int panPosition)
{
    sendPacket(ViscaCommands::setUpRightLimit(tiltPosition, panPosition));
}

void IPCamera::setDownLeftLimit(int tiltPosition, int panPosition)
{
    sendPacket(ViscaCommands::setDownLeftLimit(tiltPosition, panPosition));
}

void IPCamera::setFocusLock(bool on) { sendPacket(ViscaCommands::setFocusLock(on)); }

void IPCamera::clearLimits(bool upRight) { sendPacket(ViscaCommands::clearLimits(upRight)); }

void IPCamera::setMotionSync(bool on) { sendPacket(ViscaCommands::setMotionSync(on)); }

// Concerns the camera only; a snapshot file already saved for this preset stays on disk.
void IPCamera::clearPreset(int presetNum) { sendPacket(ViscaCommands::clearPreset(presetNum)); }
