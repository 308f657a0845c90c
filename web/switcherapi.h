#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class AppSettings;
class HttpResponse;
class HttpServerWrapper;
class ObsWrapper;
class VMixWrapper;

// The switcher half of the web API. Status routes copy what the clients learnt from their own
// polling; control routes hand the command to the client and answer at once. A vMix call refused
// because vMix control is off answers "FAILED"; one that made an unanswered older call give way
// says so in "note". Every handler answers before it returns.
class SwitcherApi : public QObject
{
    Q_OBJECT

public:
    SwitcherApi(ObsWrapper* obs, VMixWrapper* vmix, AppSettings* settings, QObject* parent = nullptr);

    // Registers the vMix and OBS routes, their parameter rules and these handlers with the front.
    void connectTo(HttpServerWrapper* web);

    // The payloads of the status and settings routes; the settings never carry a password.
    QJsonObject vmixStatus() const;
    QJsonObject vmixSettings() const;
    QJsonObject obsStatus() const;
    QJsonObject obsSettings() const;

public slots:
    void onGetVMixStatus(HttpResponse* resp);
    void onGetVMixSettings(HttpResponse* resp);
    void onVmixSaveReconnect(HttpResponse* resp, const QString& vmixIp, int vmixPort, const QString& vmixId,
                             const QString& vmixPwd);
    void onSetVMixSourceVolume(HttpResponse* resp, const QString& sourceName, double volume);
    void onSetVMixSourceMuted(HttpResponse* resp, const QString& sourceName);
    void onSetVMixMasterVolume(HttpResponse* resp, double volume);
    void onSetVMixMasterMuted(HttpResponse* resp);
    void onVmixToggleStreaming(HttpResponse* resp);
    void onVmixToggleRecording(HttpResponse* resp);
    void onVmixTogglePlayList(HttpResponse* resp);
    void onVmixApplyTransition(HttpResponse* resp, int transition);
    void onVmixSetPreview(HttpResponse* resp, const QString& sourceName);
    void onGetObsStatus(HttpResponse* resp);
    void onGetObsSettings(HttpResponse* resp);
    void onSetObsSourceVolume(HttpResponse* resp, const QString& sourceName, double volume);
    void onSetObsSourceMuted(HttpResponse* resp, const QString& sourceName);
    void onObsToggleStreaming(HttpResponse* resp);
    void onObsToggleRecording(HttpResponse* resp);
    void onObsSetTransition(HttpResponse* resp, const QString& transition);
    void onObsSaveReconnect(HttpResponse* resp, const QString& obsIp, int obsPort, const QString& obsPwd);

private:
    ObsWrapper* m_obs;
    VMixWrapper* m_vmix;
    AppSettings* m_settings;
};
