#include "switcher/obsv4session.h"
#include "switcher/obsauth.h"
#include "switcher/obsstate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList names(const QJsonValue& array)
{
    QStringList result;
    const QJsonArray elements = array.toArray();
    for (const QJsonValue& element : elements) {
        if (result.size() >= ObsState::maxNames)
            break;
        result.append(element.toObject().value(QLatin1String("name")).toString());
    }
    return result;
}
} // namespace

ObsV4Session::ObsV4Session(ObsState& state, const QString& password)
    : ObsSession(state)
    , m_password(password)
{ }

ObsOutgoing ObsV4Session::request(MessageId id, const QString& type, const QJsonObject& fields)
{
    QJsonObject object = fields;
    object.insert(QStringLiteral("request-type"), type);
    object.insert(QStringLiteral("message-id"), QString::number(id));
    QJsonObject logged = object;
    logged.remove(QStringLiteral("auth"));
    return {compact(object), compact(logged)};
}

ObsMessages ObsV4Session::start() { return {request(GetAuthRequiredId, QStringLiteral("GetAuthRequired"))}; }

ObsMessages ObsV4Session::authenticate(const QString& challenge, const QString& salt)
{
    return {request(AuthenticateId, QStringLiteral("Authenticate"),
                    {{QStringLiteral("auth"), obsAuthResponse(m_password, salt, challenge)}})};
}

ObsMessages ObsV4Session::receive(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (object.value(QLatin1String("status")).toString() == QLatin1String("error"))
        return {};
    bool numeric = false;
    int id = object.value(QLatin1String("message-id")).toString().toInt(&numeric);
    if (!numeric)
        id = GetAuthRequiredId;

    switch (id) {
    case GetAuthRequiredId:
        // Notifications carry no "message-id" and land here too; only the real answer counts.
        if (!object.contains(QLatin1String("authRequired")))
            return {};
        if (!object.value(QLatin1String("authRequired")).toBool()) {
            m_established = true;
            return {};
        }
        return authenticate(object.value(QLatin1String("challenge")).toString(),
                            object.value(QLatin1String("salt")).toString());
    case AuthenticateId:
        // Error answers were dropped above: only an accepted login gets here.
        m_established = true;
        return {};
    case GetSourcesListId: {
        const QStringList sources = names(object.value(QLatin1String("sources")));
        m_state.setSources(sources);
        ObsMessages volumeRequests;
        for (const QString& source : sources)
            volumeRequests += requestVolume(source);
        return volumeRequests;
    }
    case GetVolumeId: {
        const QString name = object.value(QLatin1String("name")).toString();
        m_state.setVolume(name, object.value(QLatin1String("volume")).toDouble());
        m_state.setMuted(name, object.value(QLatin1String("muted")).toBool());
        return {};
    }
    case GetStreamingStatusId:
        m_state.setStreaming(object.value(QLatin1String("streaming")).toBool());
        m_state.setRecording(object.value(QLatin1String("recording")).toBool());
        return {};
    case GetTransitionListId:
        m_state.setTransitions(names(object.value(QLatin1String("transitions"))),
                               object.value(QLatin1String("current-transition")).toString());
        return {};
    default:
        return {};
    }
}

ObsMessages ObsV4Session::requestSources() { return {request(GetSourcesListId, QStringLiteral("GetSourcesList"))}; }

ObsMessages ObsV4Session::requestTransitions()
{
    return {request(GetTransitionListId, QStringLiteral("GetTransitionList"))};
}

ObsMessages ObsV4Session::requestStreamingStatus()
{
    return {request(GetStreamingStatusId, QStringLiteral("GetStreamingStatus"))};
}

ObsMessages ObsV4Session::requestVolume(const QString& source)
{
    return {request(GetVolumeId, QStringLiteral("GetVolume"),
                    {{QStringLiteral("source"), source}, {QStringLiteral("useDecibel"), true}})};
}

ObsMessages ObsV4Session::toggleMute(const QString& source)
{
    return {request(ToggleMuteId, QStringLiteral("ToggleMute"), {{QStringLiteral("source"), source}})};
}

ObsMessages ObsV4Session::setVolume(double decibels, const QString& source)
{
    return {request(SetVolumeId, QStringLiteral("SetVolume"),
                    {{QStringLiteral("source"), source},
                     {QStringLiteral("volume"), decibels},
                     {QStringLiteral("useDecibel"), true}})};
}

ObsMessages ObsV4Session::toggleStreaming()
{
    return {request(StartStopStreamingId, QStringLiteral("StartStopStreaming"))};
}

ObsMessages ObsV4Session::toggleRecording()
{
    return {request(StartStopRecordingId, QStringLiteral("StartStopRecording"))};
}

ObsMessages ObsV4Session::setCurrentTransition(const QString& name)
{
    return {request(SetCurrentTransitionId, QStringLiteral("SetCurrentTransition"),
                    {{QStringLiteral("transition-name"), name}})};
}
