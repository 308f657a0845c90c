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

void VMixWrapper::startVMixTimer() { m_pollTimer->start(pollIntervalMs); }

void VMixWrapper::stopVMixTimer() { m_pollTimer->stop(); }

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
        emit statusPolled(false);
        return;
    }
    const VMixStatus status = VMixStatusParser::parse(reply->readAll());
    m_inputs = status.inputs;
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
    emit statusPolled(true);
}

void VMixWrapper::vmixReplied(QNetworkReply* reply) { reply->deleteLater(); }

void VMixWrapper::sendControlRequest(const QString& url) { startControl(QUrl(url)); }

void VMixWrapper::sendControl(const QString& query)
{
    qCDebug(lcSwitcher) << "vMix control" << query;
    startControl(VMixControlQuery::controlUrl(m_endpoint, query));
}

void VMixWrapper::startControl(const QUrl& url)
{
    QNetworkReply* reply = m_controlClient->get(QNetworkRequest(url));
    // Answers are not read; dropping what arrives keeps a chatty server from filling memory.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
}

void VMixWrapper::setVolume(double volume, const QString& input)
{
    sendControl(VMixControlQuery::setVolume(volume, input));
}

void VMixWrapper::toggleAudio(const QString& input) { sendControl(VMixControlQuery::audio(input)); }

void VMixWrapper::setMasterVolume(int volume) { sendControl(VMixControlQuery::setMasterVolume(volume)); }

void VMixWrapper::toggleMasterAudio() { sendControl(VMixControlQuery::masterAudio()); }

void VMixWrapper::applyTransition(VMIX_TRANSITION transition) { sendControl(VMixControlQuery::transition(transition)); }

void VMixWrapper::setPreviewInput(const QString& input) { sendControl(VMixControlQuery::previewInput(input)); }

void VMixWrapper::toggleStreaming() { sendControl(VMixControlQuery::startStopStreaming()); }

void VMixWrapper::toggleRecording() { sendControl(VMixControlQuery::startStopRecording()); }

void VMixWrapper::startPlayList() { sendControl(VMixControlQuery::startPlayList()); }

void VMixWrapper::stopPlayList() { sendControl(VMixControlQuery::stopPlayList()); }
