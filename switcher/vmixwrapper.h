#pragma once

#include "switcher/vmixcontrolquery.h"
#include "switcher/vmixstatusparser.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;

// The client of vMix's web API: polls the XML status twice a second and sends control calls.
// One status request at a time, each given up after a while, so a slow or absent vMix cannot
// pile up requests.
class VMixWrapper : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 500;
    static constexpr int statusTimeoutMs = 2000;
    // Far above any real status document; a larger body is refused and the last state kept.
    static constexpr qint64 maxStatusBytes = 8 * 1024 * 1024;

    VMixWrapper(const QString& ip, int port, const QString& userId, const QString& password);
    ~VMixWrapper() override;

    void start() { startVMixTimer(); }
    void stop() { stopVMixTimer(); }
    void startVMixTimer();
    void stopVMixTimer();

    void changeVMixInfo(const QString& ip, int port, const QString& userId, const QString& password);
    QString getVMixIp() const { return m_endpoint.address; }
    int getVMixPortNum() const { return m_endpoint.port; }
    QString getVMixId() const { return m_endpoint.userId; }
    QString getApiPrefix() const { return VMixControlQuery::apiPrefix(m_endpoint); }

    void getVMixInfo();
    QList<VMixInput> retrieveInputs() const { return m_inputs; }
    bool getIsStreaming() const { return m_streaming; }
    bool getIsRecording() const { return m_recording; }
    bool getIsPlayListOn() const { return m_playListOn; }
    double getMasterVolume() const { return m_masterVolume; }
    bool getMasterVolumeMuted() const { return m_masterMuted; }
    // Whether the last status request was answered with a status document.
    bool isConnected() const { return m_connected; }

    void sendControlRequest(const QString& url);
    void setVolume(double volume, const QString& input);
    void toggleAudio(const QString& input);
    void setMasterVolume(int volume);
    void toggleMasterAudio();
    void applyTransition(VMIX_TRANSITION transition);
    void setPreviewInput(const QString& input);
    void toggleStreaming();
    void toggleRecording();
    void startPlayList();
    void stopPlayList();

signals:
    // After every status request: whether it brought a document.
    void statusPolled(bool ok);

private slots:
    void onVMixTimer();
    void finishGettingInputLists(QNetworkReply* reply);
    void vmixReplied(QNetworkReply* reply);

private:
    void sendControl(const QString& query);
    void startControl(const QUrl& url);

    VMixControlQuery::Endpoint m_endpoint;
    QNetworkAccessManager* m_statusClient;
    QNetworkAccessManager* m_controlClient;
    QTimer* m_pollTimer;
    QTimer* m_statusTimeout;
    QPointer<QNetworkReply> m_statusReply;
    bool m_statusTooLarge = false;
    QList<VMixInput> m_inputs;
    bool m_streaming = false;
    bool m_recording = false;
    bool m_playListOn = false;
    double m_masterVolume = 0.0;
    bool m_masterMuted = false;
    bool m_connected = false;
};
