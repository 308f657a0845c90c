#include "switcher/vmixwrapper.h"
#include "base/logcategories.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

VMixWrapper::VMixWrapper(const QString& ip, int port, const QString& userId, const QString& password)
    : m_endpoint {ip, port, userId, password}
    , m_statusClient(new QNetworkAccessManager(this))
    , m_controlClient(new QNetworkAccessManager(this))
    , m_pollTimer(new QTimer(this))
    , m_statusTimeout(new QTimer(this))
{
    m_pollTimer->setInterval(pollIntervalMs);
    m_statusTimeout->setSingleShot(true);
    m_statusTimeout->setInterval(statusTimeoutMs);
    connect(m_statusClient, &QNetworkAccessManager::finished, this, &VMixWrapper::finishGettingInputLists);
    connect(m_controlClient, &QNetworkAccessManager::finished, this, &VMixWrapper::vmixReplied);
    connect(m_pollTimer, &QTimer::timeout, this, &VMixWrapper::onVMixTimer);
    connect(m_statusTimeout, &QTimer::timeout, this, [this] {
        if (m_statusReply) {
            qCDebug(lcSwitcher) << "vMix status request timed out";
            m_statusReply->abort();
        }
    });
}

VMixWrapper::~VMixWrapper()
{
    m_pollTimer->stop();
    m_statusTimeout->stop();
    m_statusClient->disconnect(this);
    m_controlClient->disconnect(this);
}

void VMixWrapper::startVMixTimer()
{
    const bool was = isEnabled();
    m_pollTimer->start(pollIntervalMs);
    if (!was)
        emit enabledChanged(true);
}

void VMixWrapper::stopVMixTimer()
{
    const bool was = isEnabled();
    m_pollTimer->stop();
    notifyTally();
    if (was)
        emit enabledChanged(false);
}

bool VMixWrapper::isEnabled() const { return m_pollTimer->isActive(); }

VMixTallyView VMixWrapper::tallyView() const
{
    // While vMix control is off nothing it said last counts.
    if (!m_connected || !m_pollTimer->isActive())
        return {};
    VMixTallyView view {true, m_active, m_preview, {}};
    // Only what names an input: a moving fader is no tally change.
    for (const VMixInput& input : m_inputs)
        view.inputs.append({input.title, input.key, QString(), false, input.number});
    return view;
}

void VMixWrapper::notifyTally()
{
    VMixTallyView view = tallyView();
    if (view == m_notifiedTally)
        return;
    m_notifiedTally = std::move(view);
    emit tallyChanged();
}

void VMixWrapper::changeVMixInfo(const QString& ip, int port, const QString& userId, const QString& password)
{
    m_endpoint = {ip, port, userId, password};
}

void VMixWrapper::onVMixTimer() { getVMixInfo(); }

void VMixWrapper::getVMixInfo()
{
    if (m_statusReply)
        return;
    m_statusTooLarge = false;
    QNetworkRequest request(VMixControlQuery::statusUrl(m_endpoint));
    QNetworkReply* reply = m_statusClient->get(request);
    m_statusReply = reply;
    // The network thread stops reading once this much waits, so memory stays bounded even
    // before the size check below runs.
    reply->setReadBufferSize(maxStatusBytes + 1);
    const auto refuseIfTooLarge = [this, reply](qint64 size) {
        if (size > maxStatusBytes && !m_statusTooLarge) {
            m_statusTooLarge = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuseIfTooLarge] {
        refuseIfTooLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [refuseIfTooLarge](qint64 received, qint64 total) { refuseIfTooLarge(qMax(received, total)); });
    m_statusTimeout->start();
}

void VMixWrapper::finishGettingInputLists(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_statusReply)
        return;
    m_statusReply = nullptr;
    m_statusTimeout->stop();

    if (reply->error() != QNetworkReply::NoError || m_statusTooLarge) {
        // The error text would carry the address, and with it the password.
        qCDebug(lcSwitcher) << "vMix status request failed:" << reply->error()
                            << (m_statusTooLarge ? "document too large" : "");
        m_connected = false;
        notifyTally();
        emit statusPolled(false);
        return;
    }
    const VMixStatus status = VMixStatusParser::parse(reply->readAll());
    m_inputs = status.inputs;
    // A broken document names no active input: better no tally than a stale one.
    m_active = status.active;
    m_preview = status.preview;
    if (status.wellFormed) {
        m_streaming = status.streaming;
        m_recording = status.recording;
        m_playListOn = status.playListOn;
        if (status.hasMaster) {
            m_masterVolume = status.masterVolume;
            m_masterMuted = status.masterMuted;
        }
    } else {
        qCDebug(lcSwitcher) << "vMix status is not well-formed XML";
    }
    m_connected = true;
    notifyTally();
    emit statusPolled(true);
}

void VMixWrapper::vmixReplied(QNetworkReply* reply)
{
    m_controls.removeAll(reply);
    m_controls.removeAll(nullptr);
    reply->deleteLater();
}

VMixWrapper::ControlResult VMixWrapper::sendControlRequest(const QString& url) { return startControl(QUrl(url)); }

VMixWrapper::ControlResult VMixWrapper::sendControl(const QString& query)
{
    qCDebug(lcSwitcher) << "vMix control" << query;
    return startControl(VMixControlQuery::controlUrl(m_endpoint, query));
}

VMixWrapper::ControlResult VMixWrapper::startControl(const QUrl& url)
{
    if (!m_pollTimer->isActive())
        return ControlResult::Disabled;
    ControlResult result = ControlResult::Sent;
    m_controls.removeAll(nullptr);
    while (m_controls.size() >= maxPendingControls) {
        // The newest call is what the operator wants now; an unanswered older one gives way.
        QPointer<QNetworkReply> oldest = m_controls.takeFirst();
        if (oldest)
            oldest->abort();
        result = ControlResult::DroppedOldest;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_controlTimeout);
    QNetworkReply* reply = m_controlClient->get(request);
    m_controls.append(reply);
    // Answers are not read; dropping what arrives keeps a chatty server from filling memory.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    return result;
}

VMixWrapper::ControlResult VMixWrapper::setVolume(double volume, const QString& input)
{
    return sendControl(VMixControlQuery::setVolume(volume, input));
}

VMixWrapper::ControlResult VMixWrapper::toggleAudio(const QString& input)
{
    return sendControl(VMixControlQuery::audio(input));
}

VMixWrapper::ControlResult VMixWrapper::setMasterVolume(int volume)
{
    return sendControl(VMixControlQuery::setMasterVolume(volume));
}

VMixWrapper::ControlResult VMixWrapper::toggleMasterAudio() { return sendControl(VMixControlQuery::masterAudio()); }

VMixWrapper::ControlResult VMixWrapper::applyTransition(VMIX_TRANSITION transition)
{
    return sendControl(VMixControlQuery::transition(transition));
}

VMixWrapper::ControlResult VMixWrapper::setPreviewInput(const QString& input)
{
    return sendControl(VMixControlQuery::previewInput(input));
}

VMixWrapper::ControlResult VMixWrapper::toggleStreaming()
{
    return sendControl(VMixControlQuery::startStopStreaming());
}

VMixWrapper::ControlResult VMixWrapper::toggleRecording()
{
    return sendControl(VMixControlQuery::startStopRecording());
}

VMixWrapper::ControlResult VMixWrapper::startPlayList() { return sendControl(VMixControlQuery::startPlayList()); }

VMixWrapper::ControlResult VMixWrapper::stopPlayList() { return sendControl(VMixControlQuery::stopPlayList()); }
