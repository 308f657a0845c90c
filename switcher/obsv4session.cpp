/*
 * Speaks version 4 of the obs-websocket protocol without touching the socket: text comes in, state
 * is updated and the messages to send are returned. A request carries a numeric id that OBS
 * repeats in its answer, and receive() picks the handling by that id alone. start() opens the
 * login; events are ignored until it has succeeded. Scene contents arrive in answers and in
 * events, and both go through takeScene() into the shared ObsState.
 */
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

// Collects the "name" of each element, up to the state's limit. A value that is not an array gives
// an empty list.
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

// Type and id are inserted after the caller's fields and so win over fields of the same name. The
// id travels as a decimal string, which receive() converts back.
ObsOutgoing ObsV4Session::request(MessageId id, const QString& type, const QJsonObject& fields)
{
    QJsonObject object = fields;
    object.insert(QStringLiteral("request-type"), type);
    object.insert(QStringLiteral("message-id"), QString::number(id));
    QJsonObject logged = object;
    // Only the copy for the log loses the login digest; the text to send keeps it.
    logged.remove(QStringLiteral("auth"));
    return {compact(object), compact(logged)};
}

ObsMessages ObsV4Session::start() { return {request(GetAuthRequiredId, QStringLiteral("GetAuthRequired"))}; }

// Mind the order: challenge comes first here, but salt comes before challenge in
// obsAuthResponse().
ObsMessages ObsV4Session::authenticate(const QString& challenge, const QString& salt)
{
    return {request(AuthenticateId, QStringLiteral("Authenticate"),
                    {{QStringLiteral("auth"), obsAuthResponse(m_password, salt, challenge)}})};
}

// Handles one message and returns what to send next, often nothing. Text that is not a JSON object
// parses to an empty one, falls into the GetAuthRequiredId case and is dropped there for lack of
// "authRequired".
ObsMessages ObsV4Session::receive(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    // Events are told from answers by "update-type", and before the login is through they are
    // dropped.
    if (object.contains(QLatin1String("update-type")))
        return m_established ? handleEvent(object) : ObsMessages();
    bool numeric = false;
    int id = object.value(QLatin1String("message-id")).toString().toInt(&numeric);
    if (!numeric)
        id = GetAuthRequiredId;
    // Error answers end here, before the switch, so its cases need not check the status. A refused
    // login thus leaves the session not established.
    if (object.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        // Asking for the preview fails while studio mode is off: then there is none.
        if (id == GetPreviewSceneId)
            m_state.setPreviewScene(QString());
        return {};
    }

    switch (id) {
    case GetAuthRequiredId:
        // Notifications carry no "message-id" and land here too; only the real answer counts.
        if (!object.contains(QLatin1String("authRequired")))
            return {};
        // A server without a password needs no second step: the connection is usable at once.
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
    // Source answers bring no volumes, so one request per source follows. The names are already
    // capped, which limits this to 1000 requests per answer.
    case GetSourcesListId: {
        const QStringList sources = names(object.value(QLatin1String("sources")));
        m_state.setSources(sources);
        ObsMessages volumeRequests;
        for (const QString& source : sources)
            volumeRequests += requestVolume(source);
        return volumeRequests;
    }
    // The volume is in decibels because requestVolume() asks for that unit.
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
    case GetCurrentSceneId: {
        const QString scene = object.value(QLatin1String("name")).toString();
        // Stores the items first, then names the scene as program; the preview case below keeps
        // the same order.
        takeScene(scene, object.value(QLatin1String("sources")));
        m_state.setProgramScene(scene);
        return {};
    }
    case GetPreviewSceneId: {
        const QString scene = object.value(QLatin1String("name")).toString();
        takeScene(scene, object.value(QLatin1String("sources")));
        m_state.setPreviewScene(scene);
        return {};
    }
    case GetStudioModeStatusId:
        m_state.setStudioMode(object.value(QLatin1String("studio-mode")).toBool());
        return {};
    case GetSceneListId: {
        const QJsonArray scenes = object.value(QLatin1String("scenes")).toArray();
        QStringList sceneNames;
        for (const QJsonValue& value : scenes) {
            if (sceneNames.size() >= ObsState::maxNames)
                break;
            const QJsonObject scene = value.toObject();
            sceneNames.append(scene.value(QLatin1String("name")).toString());
            // Runs before setScenes(), which looks at the nested items held to decide which groups
            // stay; they must be the new ones by then.
            takeScene(sceneNames.last(), scene.value(QLatin1String("sources")));
        }
        m_state.setScenes(sceneNames);
        // Also names the program scene, which keeps it right after a rename.
        if (object.value(QLatin1String("current-scene")).isString())
            m_state.setProgramScene(object.value(QLatin1String("current-scene")).toString());
        return {};
    }
    default:
        // Answers to toggles and setters end here. Their effect reaches the state with the next
        // answer to a volume, status or transition request.
        return {};
    }
}

// Applies what the event itself carries and asks OBS for the rest. Changes of volume, mute,
// streaming and recording are not taken from events; they come from the polled answers.
ObsMessages ObsV4Session::handleEvent(const QJsonObject& event)
{
    const QString type = event.value(QLatin1String("update-type")).toString();
    const QString scene = event.value(QLatin1String("scene-name")).toString();
    if (type == QLatin1String("SwitchScenes")) {
        takeScene(scene, event.value(QLatin1String("sources")));
        m_state.setProgramScene(scene);
    } else if (type == QLatin1String("PreviewSceneChanged")) {
        takeScene(scene, event.value(QLatin1String("sources")));
        m_state.setPreviewScene(scene);
    } else if (type == QLatin1String("StudioModeSwitched")) {
        const bool on = event.value(QLatin1String("new-state")).toBool();
        m_state.setStudioMode(on);
        // Switching on does not say which scene is in preview, so it is asked for. Switching off
        // needs no request, as setStudioMode() clears the preview.
        if (on)
            return {request(GetPreviewSceneId, QStringLiteral("GetPreviewScene"))};
    } else if (type == QLatin1String("SceneItemVisibilityChanged")) {
        const QJsonValue id = event.value(QLatin1String("item-id"));
        // An absent or non-numeric id becomes -1, which makes setItemVisible() match by name
        // instead.
        m_state.setItemVisible(scene, id.isDouble() ? qint64(id.toDouble()) : -1,
                               event.value(QLatin1String("item-name")).toString(),
                               event.value(QLatin1String("item-visible")).toBool());
    } else if (type == QLatin1String("SceneItemAdded") || type == QLatin1String("SceneItemRemoved")
               || type == QLatin1String("SourceOrderChanged") || type == QLatin1String("ScenesChanged")
               || type == QLatin1String("SourceRenamed")) {
        // The scene list carries every scene with its items: one request brings all of it up to date.
        return {request(GetSceneListId, QStringLiteral("GetSceneList"))};
    }
    return {};
}

// Turns a JSON source list into items and stores them under the scene's name. A missing list
// leaves the items held so far untouched, while an empty array replaces them with none.
void ObsV4Session::takeScene(const QString& name, const QJsonValue& sources)
{
    if (name.isEmpty() || !sources.isArray())
        return;
    QVector<ObsSceneItem> items;
    const QJsonArray array = sources.toArray();
    for (const QJsonValue& value : array) {
        if (items.size() >= ObsState::maxSceneItems)
            break;
        const QJsonObject source = value.toObject();
        const QString type = source.value(QLatin1String("type")).toString();
        const QJsonValue id = source.value(QLatin1String("id"));
        const bool group = type == QLatin1String("group");
        // An item without "render" counts as visible. Groups and scenes are marked as nested,
        // which is how setScenes() later finds the lists they refer to.
        items.append({id.isDouble() ? qint64(id.toDouble()) : -1, source.value(QLatin1String("name")).toString(),
                      source.value(QLatin1String("render")).toBool(true), group || type == QLatin1String("scene")});
        // A group's items come inline; they are held like a scene's, one level down only.
        if (group) {
            // Children are stored under the group's name, before the parent scene itself, and are
            // never marked as nested. A scene with a camera and a group of two items therefore
            // yields two lists: two items for the scene, two for the group.
            QVector<ObsSceneItem> children;
            const QJsonArray groupChildren = source.value(QLatin1String("groupChildren")).toArray();
            for (const QJsonValue& child : groupChildren) {
                if (children.size() >= ObsState::maxSceneItems)
                    break;
                const QJsonObject object = child.toObject();
                const QJsonValue childId = object.value(QLatin1String("id"));
                children.append({childId.isDouble() ? qint64(childId.toDouble()) : -1,
                                 object.value(QLatin1String("name")).toString(),
                                 object.value(QLatin1String("render")).toBool(true), false});
            }
            m_state.setSceneItems(items.last().source, children);
        }
    }
    m_state.setSceneItems(name, items);
}

// The scene list brings the items of the scenes, the other three say what is on air and in
// preview. With studio mode off the last request comes back as an error, which receive() takes as
// no preview.
ObsMessages ObsV4Session::requestTally()
{
    return {request(GetSceneListId, QStringLiteral("GetSceneList")),
            request(GetStudioModeStatusId, QStringLiteral("GetStudioModeStatus")),
            request(GetCurrentSceneId, QStringLiteral("GetCurrentScene")),
            request(GetPreviewSceneId, QStringLiteral("GetPreviewScene"))};
}

// The answer sets off a volume request for each source, so one poll also refreshes volumes and
// mutes.
ObsMessages ObsV4Session::requestSources() { return {request(GetSourcesListId, QStringLiteral("GetSourcesList"))}; }

ObsMessages ObsV4Session::requestTransitions()
{
    return {request(GetTransitionListId, QStringLiteral("GetTransitionList"))};
}

// One answer covers both streaming and recording.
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

// "useDecibel" must be sent here as well as in requestVolume(), so that values read and written
// share one unit.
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

// The state is not changed here; the current transition is updated when the transition list is
// next answered.
ObsMessages ObsV4Session::setCurrentTransition(const QString& name)
{
    return {request(SetCurrentTransitionId, QStringLiteral("SetCurrentTransition"),
                    {{QStringLiteral("transition-name"), name}})};
}
