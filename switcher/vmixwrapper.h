#pragma once

#include "switcher/tallyviews.h"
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
    // Control calls waiting for vMix at once; a newer one drops the oldest.
    static constexpr int maxPendingControls = 4;
    static constexpr int controlTimeoutMs = 2000;

    // What became of a control call.
    enum class ControlResult { Sent, Disabled, DroppedOldest };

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
    // vMix control is on: the status is polled.
    bool isEnabled() const;
    // Whether the last status request was answered with a status document.
    bool isConnected() const { return m_connected; }
    // Active and preview inputs; empty and not connected while polling is off or the last poll failed.
    VMixTallyView tallyView() const;

    // Control calls go out only while vMix control is on (polling runs); each has a time-out and
    // at most maxPendingControls wait for an answer.
    ControlResult sendControlRequest(const QString& url);
    ControlResult setVolume(double volume, const QString& input);
    ControlResult toggleAudio(const QString& input);
    ControlResult setMasterVolume(int volume);
    ControlResult toggleMasterAudio();
    ControlResult applyTransition(VMIX_TRANSITION transition);
    ControlResult setPreviewInput(const QString& input);
    ControlResult toggleStreaming();
    ControlResult toggleRecording();
    ControlResult startPlayList();
    ControlResult stopPlayList();
    int pendingControls() const { return m_controls.size(); }
    void setControlTimeout(int ms) { m_controlTimeout = ms; }

signals:
    void enabledChanged(bool enabled);
    // After every status request: whether it brought a document.
    void statusPolled(bool ok);
    // The tally view changed; emitted as soon as the status document that changed it is read.
    void tallyChanged();

private slots:
    void onVMixTimer();
    void finishGettingInputLists(QNetworkReply* reply);
    void vmixReplied(QNetworkReply* reply);

private:
    ControlResult sendControl(const QString& query);
    ControlResult startControl(const QUrl& url);
    void notifyTally();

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
    QList<QPointer<QNetworkReply>> m_controls;
    int m_controlTimeout = controlTimeoutMs;
    int m_active = 0;
    int m_preview = 0;
    VMixTallyView m_notifiedTally;
};
