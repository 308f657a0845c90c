/*
 * Carries the switcher routes of the web API to the vMix and OBS clients. connectTo ties each path
 * and its parameter rules to a handler, and the router then calls that handler with values already
 * converted. Status and settings handlers send a JSON payload read from the client's getters.
 * Acting handlers pass text through WebRouter::formValue, call the client and answer; vMix results
 * become replies in answerVMix, while OBS calls answer "OK" whatever comes of them. The two save
 * handlers also keep AppSettings in step with what the client is given.
 */
#include "web/switcherapi.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "web/http/httpresponse.h"
#include "web/httpserverwrapper.h"
#include "web/webrouter.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// The master volume is an integer; the query may carry any number, even "nan" or "1e300".
int truncatedVolume(double volume)
{
    // NaN compares false with everything, so it would slip past both range checks below and reach
    // the cast.
    if (std::isnan(volume))
        return 0;
    // Converting a double outside int's range is undefined behaviour, so both ends are pinned
    // first: 1e300 becomes 2147483647. A double holds every 32-bit int exactly, so the comparison
    // loses nothing.
    if (volume >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (volume <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The cast cuts toward zero and does not round: 62.9 gives 62.
    return int(volume);
}

// The reply to a vMix control call says what became of it.
void answerVMix(VMixWrapper::ControlResult result, HttpResponse* resp)
{
    // Each case answers exactly once. There is no default, so a new ControlResult needs its own
    // case here, or its request would get no reply.
    switch (result) {
    case VMixWrapper::ControlResult::Disabled:
        HttpServerWrapper::completeHttpServerRespFAIL(
            QStringLiteral("vMix control is off: turn it on in the web server settings"), resp);
        return;
    case VMixWrapper::ControlResult::DroppedOldest:
        // The new call did go through, so this counts as "OK"; only the note tells the page that
        // an earlier one was lost.
        HttpServerWrapper::completeHttpServerRespOK(
            {{QStringLiteral("note"), QStringLiteral("vMix had not answered earlier calls; the oldest was dropped")}},
            resp);
        return;
    case VMixWrapper::ControlResult::Sent:
        HttpServerWrapper::completeHttpServerRespOK({}, resp);
        return;
    }
}

} // namespace

// Keeps the three pointers without owning them, and the handlers use them unchecked: all must be
// non-null and outlive this object.
SwitcherApi::SwitcherApi(ObsWrapper* obs, VMixWrapper* vmix, AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_obs(obs)
    , m_vmix(vmix)
    , m_settings(settings)
{ }

// Values reach a handler by position, not by name, so each rule list must follow the handler's
// parameters in order and type. A rule left out still compiles, and the handler then gets a
// default value such as 0 or an empty string. Passing this as context lets the route notice when
// the object is gone.
void SwitcherApi::connectTo(HttpServerWrapper* web)
{
    using R = ParamRule;
    using S = SwitcherApi;
    const R port = R::integer(QStringLiteral("port"), 0, 65535);
    // Copies the shared port rule and changes only its name, so vmixPort and obsPort keep the same
    // range.
    const auto portNamed = [&port](const QString& name) {
        R rule = port;
        rule.name = name;
        return rule;
    };
    const R sourceName = R::text(QStringLiteral("sourceName"));
    // The trailing true marks a route as read-only; those without it act and so need the API key.
    // A new route that changes something must leave it out.
    web->addRoute(QStringLiteral("/vmix/status"), {}, this, &S::onGetVMixStatus, true);
    web->addRoute(QStringLiteral("/vmix/settings"), {}, this, &S::onGetVMixSettings, true);
    // Three of the four values are strings, so the compiler can't catch a swap: exchanging the
    // last two rules would save the password as the user ID.
    web->addRoute(QStringLiteral("/vmix/saveReconnect"),
                  {R::text(QStringLiteral("vmixIp")), portNamed(QStringLiteral("vmixPort")),
                   R::text(QStringLiteral("vmixId")), R::text(QStringLiteral("vmixPwd"))},
                  this, &S::onVmixSaveReconnect);
    // vMix volumes are percentages.
    web->addRoute(QStringLiteral("/vmix/sourceVolume"), {sourceName, R::real(QStringLiteral("volume"), 0, 100)}, this,
                  &S::onSetVMixSourceVolume);
    web->addRoute(QStringLiteral("/vmix/sourceMuted"), {sourceName}, this, &S::onSetVMixSourceMuted);
    web->addRoute(QStringLiteral("/vmix/masterVolume"), {R::real(QStringLiteral("volume"), 0, 100)}, this,
                  &S::onSetVMixMasterVolume);
    web->addRoute(QStringLiteral("/vmix/masterMuted"), {}, this, &S::onSetVMixMasterMuted);
    web->addRoute(QStringLiteral("/vmix/toggleStreaming"), {}, this, &S::onVmixToggleStreaming);
    web->addRoute(QStringLiteral("/vmix/toggleRecording"), {}, this, &S::onVmixToggleRecording);
    web->addRoute(QStringLiteral("/vmix/togglePlayList"), {}, this, &S::onVmixTogglePlayList);
    // A number that is no transition is passed on: the client sends the bare control call.
    web->addRoute(QStringLiteral("/vmix/transition"), {R::integer(QStringLiteral("transition"))}, this,
                  &S::onVmixApplyTransition);
    web->addRoute(QStringLiteral("/vmix/setPreview"), {sourceName}, this, &S::onVmixSetPreview);
    web->addRoute(QStringLiteral("/obs/status"), {}, this, &S::onGetObsStatus, true);
    web->addRoute(QStringLiteral("/obs/settings"), {}, this, &S::onGetObsSettings, true);
    // Decibels: the page sends at most 0, and nothing below -100 is audible.
    web->addRoute(QStringLiteral("/obs/sourceVolume"), {sourceName, R::real(QStringLiteral("volume"), -100, 26)}, this,
                  &S::onSetObsSourceVolume);
    web->addRoute(QStringLiteral("/obs/sourceMuted"), {sourceName}, this, &S::onSetObsSourceMuted);
    web->addRoute(QStringLiteral("/obs/toggleStreaming"), {}, this, &S::onObsToggleStreaming);
    web->addRoute(QStringLiteral("/obs/toggleRecording"), {}, this, &S::onObsToggleRecording);
    // OBS transitions are chosen by text, unlike the vMix route, which takes a number.
    web->addRoute(QStringLiteral("/obs/transition"), {R::text(QStringLiteral("transition"))}, this,
                  &S::onObsSetTransition);
    web->addRoute(
        QStringLiteral("/obs/saveReconnect"),
        {R::text(QStringLiteral("obsIp")), portNamed(QStringLiteral("obsPort")), R::text(QStringLiteral("obsPwd"))},
        this, &S::onObsSaveReconnect);
}

// Built from the client's getters alone. The answer envelope later sets "status" and "msg" in the
// same object, so no payload key may use those names.
QJsonObject SwitcherApi::vmixStatus() const
{
    QJsonArray inputs;
    for (const VMixInput& input : m_vmix->retrieveInputs()) {
        inputs.append(QJsonObject {{QStringLiteral("inputName"), input.title},
                                   {QStringLiteral("inputKey"), input.key},
                                   {QStringLiteral("inputVolume"), input.volume},
                                   {QStringLiteral("inputVolumeMuted"), input.muted}});
    }
    QJsonObject payload;
    // Inserted only once filled, since the payload takes the array by value and later appends
    // would not show. With no inputs the page gets an empty array, not a missing key.
    payload.insert(QStringLiteral("inputs"), inputs);
    payload.insert(QStringLiteral("isRecording"), m_vmix->getIsRecording());
    payload.insert(QStringLiteral("isStreaming"), m_vmix->getIsStreaming());
    payload.insert(QStringLiteral("isPlayListOn"), m_vmix->getIsPlayListOn());
    payload.insert(QStringLiteral("masterVolume"), m_vmix->getMasterVolume());
    payload.insert(QStringLiteral("masterVolumeMuted"), m_vmix->getMasterVolumeMuted());
    // Without it the page can't tell a silent vMix from one that has nothing to report.
    payload.insert(QStringLiteral("isConnected"), m_vmix->isConnected());
    return payload;
}

// Reads the client, not AppSettings, so the page sees what the client holds. The keys match the
// parameter names that /vmix/saveReconnect takes.
QJsonObject SwitcherApi::vmixSettings() const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("vmixIp"), m_vmix->getVMixIp());
    payload.insert(QStringLiteral("vmixId"), m_vmix->getVMixId());
    payload.insert(QStringLiteral("vmixPort"), m_vmix->getVMixPortNum());
    return payload;
}

QJsonObject SwitcherApi::obsStatus() const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("isStreaming"), m_obs->getIsStreaming());
    payload.insert(QStringLiteral("isRecording"), m_obs->getIsRecording());
    payload.insert(QStringLiteral("sources"), m_obs->getSourcesInJson());
    payload.insert(QStringLiteral("transitions"), QJsonArray::fromStringList(m_obs->getTransitions()));
    payload.insert(QStringLiteral("currentTransition"), m_obs->getCurrentTransition());
    payload.insert(QStringLiteral("isConnected"), m_obs->isConnected());
    return payload;
}

// As with vMix, the values come from the client and the keys are the parameter names of
// /obs/saveReconnect.
QJsonObject SwitcherApi::obsSettings() const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("obsIp"), m_obs->getObsIp());
    payload.insert(QStringLiteral("obsPort"), m_obs->getObsPort());
    return payload;
}

void SwitcherApi::onGetVMixStatus(HttpResponse* resp)
{
    HttpServerWrapper::completeHttpServerRespOK(vmixStatus(), resp);
}

void SwitcherApi::onGetVMixSettings(HttpResponse* resp)
{
    HttpServerWrapper::completeHttpServerRespOK(vmixSettings(), resp);
}

void SwitcherApi::onVmixSaveReconnect(HttpResponse* resp, const QString& vmixIp, int vmixPort, const QString& vmixId,
                                      const QString& vmixPwd)
{
    const QString ip = WebRouter::formValue(vmixIp);
    const QString id = WebRouter::formValue(vmixId);
    const QString password = WebRouter::formValue(vmixPwd);
    // A page may save the same settings over and over: what is unchanged is written nowhere.
    const bool changed = ip != m_vmix->getVMixIp() || vmixPort != m_vmix->getVMixPortNum() || id != m_vmix->getVMixId()
        || password != m_settings->getVMixPwd();
    if (changed) {
        // The client gets all four values even when one differs. The log line leaves the password
        // out.
        m_vmix->changeVMixInfo(ip, vmixPort, id, password);
        qCInfo(lcWeb) << "vMix settings saved from the web remote:" << ip << vmixPort << id;
    }
    // Each stored value is checked on its own, apart from the test above, because client and
    // settings can disagree. If the client already has the address but the settings do not, only
    // the settings are written.
    if (ip != m_settings->getVMixIPAddr())
        m_settings->setVMixIPAddr(ip);
    if (vmixPort != m_settings->getVMixPortNum())
        m_settings->setVMixPortNum(vmixPort);
    if (id != m_settings->getVMixUserID())
        m_settings->setVMixUserID(id);
    if (password != m_settings->getVMixPwd())
        m_settings->setVMixPwd(password);
    // Sent without waiting for vMix; the page learns whether the connection came up from
    // "isConnected" in /vmix/status.
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

void SwitcherApi::onSetVMixSourceVolume(HttpResponse* resp, const QString& sourceName, double volume)
{
    // The client takes the volume first and the name second, the reverse of the route's order.
    answerVMix(m_vmix->setVolume(volume, WebRouter::formValue(sourceName)), resp);
}

void SwitcherApi::onSetVMixSourceMuted(HttpResponse* resp, const QString& sourceName)
{
    answerVMix(m_vmix->toggleAudio(WebRouter::formValue(sourceName)), resp);
}

void SwitcherApi::onSetVMixMasterVolume(HttpResponse* resp, double volume)
{
    // The slot is public and can be called without the route's 0 to 100 rule, so truncatedVolume
    // guards the conversion by itself. From the route, 79.9 is sent as 79.
    answerVMix(m_vmix->setMasterVolume(truncatedVolume(volume)), resp);
}

void SwitcherApi::onSetVMixMasterMuted(HttpResponse* resp) { answerVMix(m_vmix->toggleMasterAudio(), resp); }

void SwitcherApi::onVmixToggleStreaming(HttpResponse* resp) { answerVMix(m_vmix->toggleStreaming(), resp); }

void SwitcherApi::onVmixToggleRecording(HttpResponse* resp) { answerVMix(m_vmix->toggleRecording(), resp); }

void SwitcherApi::onVmixTogglePlayList(HttpResponse* resp)
{
    // The playlist state changes only with the next poll, so two quick presses send the same call.
    answerVMix(m_vmix->getIsPlayListOn() ? m_vmix->stopPlayList() : m_vmix->startPlayList(), resp);
}

void SwitcherApi::onVmixApplyTransition(HttpResponse* resp, int transition)
{
    // A number that is no transition is passed on too; the client sends the bare control call.
    answerVMix(m_vmix->applyTransition(VMIX_TRANSITION(transition)), resp);
}

void SwitcherApi::onVmixSetPreview(HttpResponse* resp, const QString& sourceName)
{
    answerVMix(m_vmix->setPreviewInput(WebRouter::formValue(sourceName)), resp);
}

void SwitcherApi::onGetObsStatus(HttpResponse* resp) { HttpServerWrapper::completeHttpServerRespOK(obsStatus(), resp); }

void SwitcherApi::onGetObsSettings(HttpResponse* resp)
{
    HttpServerWrapper::completeHttpServerRespOK(obsSettings(), resp);
}

// "OK" here means only that the command was handed over: no result is looked at, so an unknown
// source name gets the same reply.
void SwitcherApi::onSetObsSourceVolume(HttpResponse* resp, const QString& sourceName, double volume)
{
    m_obs->setVolume(volume, WebRouter::formValue(sourceName));
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

void SwitcherApi::onSetObsSourceMuted(HttpResponse* resp, const QString& sourceName)
{
    m_obs->toggleMute(WebRouter::formValue(sourceName));
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

void SwitcherApi::onObsToggleStreaming(HttpResponse* resp)
{
    // One call both starts and stops, and the request carries no wanted state; the page reads the
    // outcome from "isStreaming" in /obs/status.
    m_obs->startStopStreaming();
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

void SwitcherApi::onObsToggleRecording(HttpResponse* resp)
{
    m_obs->startStopRecording();
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

void SwitcherApi::onObsSetTransition(HttpResponse* resp, const QString& transition)
{
    // The name is not checked against getTransitions() here.
    m_obs->setCurrentTransition(WebRouter::formValue(transition));
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}

// Unlike the vMix save, this reconnects on every request, even with nothing changed, so saving
// again also serves as a retry. Only settings that differ are written.
void SwitcherApi::onObsSaveReconnect(HttpResponse* resp, const QString& obsIp, int obsPort, const QString& obsPwd)
{
    const QString ip = WebRouter::formValue(obsIp);
    const QString password = WebRouter::formValue(obsPwd);
    if (ip != m_settings->getOBSIPAddr())
        m_settings->setOBSIPAddr(ip);
    if (obsPort != m_settings->getOBSPortNum())
        m_settings->setOBSPortNum(obsPort);
    if (password != m_settings->getOBSPwd())
        m_settings->setOBSPwd(password);
    // Compared before reconnectWith is handed the new values. A change of password alone is stored
    // and used but not logged.
    if (ip != m_obs->getObsIp() || obsPort != m_obs->getObsPort())
        qCInfo(lcWeb) << "OBS settings saved from the web remote:" << ip << obsPort;
    // Reconnects even with OBS control off (polling then stays off); one attempt at a time.
    m_obs->reconnectWith(ip, obsPort, password);
    HttpServerWrapper::completeHttpServerRespOK({}, resp);
}
