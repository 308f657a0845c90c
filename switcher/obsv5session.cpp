/*
 * Turns server texts and user commands into the messages to send next, and writes what it learns
 * into the shared ObsState; it owns no socket, so the caller must send what is returned. Nothing
 * but Identify goes out until the server has confirmed the login, because send() gives an empty
 * list before that. An answer is matched through the table of pending requests and may lead to
 * follow-ups: an input list asks for volumes and mutes, a scene list for items, an item list for
 * its groups. Events change the same state between polls, and a count of item events per scene
 * shows when an item list may be out of date.
 */
#include "switcher/obsv5session.h"
#include "switcher/obsauth.h"
#include "switcher/obsstate.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject message(int op, const QJsonObject& d) { return {{QStringLiteral("op"), op}, {QStringLiteral("d"), d}}; }

// The answers to these types go to handleTallyResponse before receive() drops failed ones, since a
// failed preview request still carries meaning.
bool isTallyRequest(const QString& type)
{
    static const QStringList types {QStringLiteral("GetSceneList"),           QStringLiteral("GetStudioModeEnabled"),
                                    QStringLiteral("GetCurrentProgramScene"), QStringLiteral("GetCurrentPreviewScene"),
                                    QStringLiteral("GetSceneItemList"),       QStringLiteral("GetGroupSceneItemList")};
    return types.contains(type);
}

// Newer servers name the scene "sceneName" as well; older ones only with the prefixed field.
QString sceneNameOf(const QJsonObject& data, QLatin1String prefixed)
{
    const QJsonValue value = data.value(prefixed);
    return value.isString() ? value.toString() : data.value(QLatin1String("sceneName")).toString();
}

// JSON numbers arrive as doubles. A missing or non-numeric id becomes -1.
qint64 itemId(const QJsonObject& object)
{
    const QJsonValue id = object.value(QLatin1String("sceneItemId"));
    return id.isDouble() ? qint64(id.toDouble()) : -1;
}

// Anything but an array gives an empty list. An element without the key still takes a place, as an
// empty name, and the length stops at ObsState::maxNames however long the server's array is.
QStringList namesOf(const QJsonValue& array, QLatin1String key)
{
    QStringList result;
    const QJsonArray elements = array.toArray();
    for (const QJsonValue& element : elements) {
        if (result.size() >= ObsState::maxNames)
            break;
        result.append(element.toObject().value(key).toString());
    }
    return result;
}
} // namespace

ObsV5Session::ObsV5Session(ObsState& state, const QString& password)
    : ObsSession(state)
    , m_password(password)
{ }

// Text that is not a JSON object parses to an empty one, which has no "op" and so gives false. The
// type check matters because Hello is 0, the number a careless conversion of a missing field would
// also give.
bool ObsV5Session::isHello(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue op = object.value(QLatin1String("op"));
    return op.isDouble() && op.toInt(-1) == Hello
        && object.value(QLatin1String("d")).toObject().contains(QLatin1String("rpcVersion"));
}

// Routes one server message by its op code. Login messages move the two flags, a response must
// match a pending request, and events count only after the login. Malformed or unexpected input
// gives an empty list and leaves the state alone.
ObsMessages ObsV5Session::receive(const QString& text)
{
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue op = object.value(QLatin1String("op"));
    if (!op.isDouble())
        return {};
    const QJsonObject d = object.value(QLatin1String("d")).toObject();
    switch (op.toInt(-1)) {
    // Hello is answered once per session; a repeated one is ignored.
    case Hello:
        return m_identifying ? ObsMessages() : identify(d);
    // Accepted only after our Identify, so a stray Identified cannot open the session.
    case Identified:
        if (m_identifying)
            m_identified = true;
        return {};
    case RequestResponse: {
        if (!m_identified)
            return {};
        // Requests sent without readAnswer were never entered here, so their responses end at this
        // lookup, as do those already given up by requestSources().
        const auto it = m_pending.constFind(d.value(QLatin1String("requestId")).toString());
        if (it == m_pending.constEnd())
            return {};
        // Copied before the erase, which destroys the entry the iterator points to. The entry goes
        // even if the type below does not match, so one id is answered at most once.
        const Pending pending = it.value();
        m_pending.erase(it);
        if (d.value(QLatin1String("requestType")).toString() != pending.requestType)
            return {};
        // A missing status reads as false and is handled like a failure.
        const bool ok = d.value(QLatin1String("requestStatus")).toObject().value(QLatin1String("result")).toBool();
        const QJsonObject data = d.value(QLatin1String("responseData")).toObject();
        if (isTallyRequest(pending.requestType))
            return handleTallyResponse(pending, ok, data);
        if (pending.requestType == QLatin1String("GetInputVolume")) {
            // Inputs without audio answer with an error: they are not listed.
            if (ok) {
                m_audioInputs.insert(pending.input);
                m_state.setVolume(pending.input, decibels(data));
            } else {
                m_audioInputs.remove(pending.input);
            }
            // The source list is rebuilt after every volume answer, good or bad, so it fills up
            // step by step after the first input list.
            updateSources();
            return {};
        }
        // From here on a failed request leaves the last known state as it is.
        if (!ok)
            return {};
        if (pending.requestType == QLatin1String("GetInputList"))
            return handleInputList(data);
        if (pending.requestType == QLatin1String("GetInputMute"))
            m_state.setMuted(pending.input, data.value(QLatin1String("inputMuted")).toBool());
        else if (pending.requestType == QLatin1String("GetSceneTransitionList"))
            m_state.setTransitions(namesOf(data.value(QLatin1String("transitions")), QLatin1String("transitionName")),
                                   data.value(QLatin1String("currentSceneTransitionName")).toString());
        else if (pending.requestType == QLatin1String("GetStreamStatus"))
            m_state.setStreaming(data.value(QLatin1String("outputActive")).toBool());
        else if (pending.requestType == QLatin1String("GetRecordStatus"))
            m_state.setRecording(data.value(QLatin1String("outputActive")).toBool());
        return {};
    }
    case Event:
        return m_identified ? handleEvent(d) : ObsMessages();
    default:
        return {};
    }
}

// Builds the login answer to Hello. The password itself is not sent: obsAuthResponse combines it
// with the server's salt and challenge, and the field is left out when Hello asks for no
// authentication.
ObsMessages ObsV5Session::identify(const QJsonObject& hello)
{
    m_identifying = true;
    QJsonObject d {{QStringLiteral("rpcVersion"), 1}, {QStringLiteral("eventSubscriptions"), eventSubscriptions}};
    // Taken before the authentication field is inserted, so the log text lacks it. Moving this
    // below the insert would write the login response to the log.
    const QJsonObject logged = message(Identify, d);
    const QJsonObject auth = hello.value(QLatin1String("authentication")).toObject();
    if (hello.contains(QLatin1String("authentication")))
        d.insert(QStringLiteral("authentication"),
                 obsAuthResponse(m_password, auth.value(QLatin1String("salt")).toString(),
                                 auth.value(QLatin1String("challenge")).toString()));
    return {{compact(message(Identify, d)), compact(logged)}};
}

// Every request passes through here, which makes this the single gate that holds requests back
// until the login is confirmed.
ObsMessages ObsV5Session::send(const QString& requestType, const QJsonObject& data, bool readAnswer,
                               const QString& input)
{
    if (!m_identified)
        return {};
    // Ids count up from "1" and are used up by requests without a read answer too, so no two
    // requests of a session share one.
    const QString id = QString::number(++m_nextRequestId);
    QJsonObject d {{QStringLiteral("requestType"), requestType}, {QStringLiteral("requestId"), id}};
    if (!data.isEmpty())
        d.insert(QStringLiteral("requestData"), data);
    // Records the poll number, by which the entry expires, and the scene's item event count, by
    // which a late item list is recognised. An input or scene without counted events has 0.
    if (readAnswer)
        m_pending.insert(id, {requestType, input, m_polls, m_itemEvents.value(input)});
    const QString text = compact(message(Request, d));
    return {{text, text}};
}

// Takes the new inputs and asks for the volume and mute of each, so three inputs give six
// requests. Inputs already known to have audio stay listed while their new answers are on the way;
// a new input appears once its volume answer succeeds.
ObsMessages ObsV5Session::handleInputList(const QJsonObject& data)
{
    m_inputs = namesOf(data.value(QLatin1String("inputs")), QLatin1String("inputName"));
    // Forgets audio inputs that are gone. erase() returns the next element, so the iterator must
    // not be advanced as well.
    for (auto it = m_audioInputs.begin(); it != m_audioInputs.end();)
        it = m_inputs.contains(*it) ? std::next(it) : m_audioInputs.erase(it);
    updateSources();
    ObsMessages requests;
    for (const QString& input : qAsConst(m_inputs)) {
        requests += requestVolume(input);
        requests += send(QStringLiteral("GetInputMute"), {{QStringLiteral("inputName"), input}}, true, input);
    }
    return requests;
}

// Applies input, transition and output changes directly, without a request. Types not matched here
// go on to handleTallyEvent, which ignores those it does not know.
ObsMessages ObsV5Session::handleEvent(const QJsonObject& d)
{
    const QString type = d.value(QLatin1String("eventType")).toString();
    const QJsonObject data = d.value(QLatin1String("eventData")).toObject();
    const QString input = data.value(QLatin1String("inputName")).toString();
    if (type == QLatin1String("InputMuteStateChanged"))
        m_state.setMuted(input, data.value(QLatin1String("inputMuted")).toBool());
    else if (type == QLatin1String("InputVolumeChanged"))
        m_state.setVolume(input, decibels(data));
    else if (type == QLatin1String("CurrentSceneTransitionChanged"))
        m_state.setCurrentTransition(data.value(QLatin1String("transitionName")).toString());
    else if (type == QLatin1String("StreamStateChanged"))
        m_state.setStreaming(data.value(QLatin1String("outputActive")).toBool());
    else if (type == QLatin1String("RecordStateChanged"))
        m_state.setRecording(data.value(QLatin1String("outputActive")).toBool());
    else
        return handleTallyEvent(type, data);
    return {};
}

// Keeps scenes and their items current. Changes that an event describes in full are applied at
// once; where it does not carry the new item list, a request for the list is returned.
ObsMessages ObsV5Session::handleTallyEvent(const QString& type, const QJsonObject& data)
{
    const QString scene = data.value(QLatin1String("sceneName")).toString();
    if (type == QLatin1String("CurrentProgramSceneChanged")) {
        m_state.setProgramScene(scene);
        // The held items give the answer now; the fresh list only mends a missed event.
        return requestItems(scene);
    }
    if (type == QLatin1String("CurrentPreviewSceneChanged")) {
        m_state.setPreviewScene(scene);
        return requestItems(scene);
    }
    // Switching on asks which scene is in preview, as the event does not say.
    if (type == QLatin1String("StudioModeStateChanged")) {
        const bool on = data.value(QLatin1String("studioModeEnabled")).toBool();
        m_state.setStudioMode(on);
        return on ? send(QStringLiteral("GetCurrentPreviewScene"), {}, true) : ObsMessages();
    }
    const bool itemEvent = type == QLatin1String("SceneItemEnableStateChanged")
        || type == QLatin1String("SceneItemCreated") || type == QLatin1String("SceneItemRemoved")
        || type == QLatin1String("SceneItemListReindexed");
    // Counted before the branches below, so a list requested in response to this event already
    // carries the new number. Names are counted only for scenes whose items are held, which keeps
    // the table from growing with unknown names.
    if (itemEvent && m_state.holdsItemsOf(scene))
        ++m_itemEvents[scene];
    if (type == QLatin1String("SceneItemEnableStateChanged")) {
        m_state.setItemVisible(scene, itemId(data), QString(), data.value(QLatin1String("sceneItemEnabled")).toBool());
        return {};
    }
    if (type == QLatin1String("SceneItemRemoved")) {
        m_state.removeItem(scene, itemId(data));
        return {};
    }
    // Scenes and groups need different requests. A name in the scene list is asked for as a scene,
    // one that merely has held items as a group, and any other is ignored.
    if (type == QLatin1String("SceneItemCreated") || type == QLatin1String("SceneItemListReindexed"))
        return m_state.tallyView().scenes.contains(scene) ? requestItems(scene)
            : m_state.holdsItemsOf(scene)                 ? requestGroupItems(scene)
                                                          : ObsMessages();
    if (type == QLatin1String("SceneListChanged"))
        return send(QStringLiteral("GetSceneList"), {}, true);
    // Here "sceneName" is the new name.
    if (type == QLatin1String("SceneNameChanged")) {
        m_state.renameScene(data.value(QLatin1String("oldSceneName")).toString(), scene);
        return {};
    }
    if (type == QLatin1String("InputNameChanged"))
        m_state.renameSource(data.value(QLatin1String("oldInputName")).toString(),
                             data.value(QLatin1String("inputName")).toString());
    return {};
}

// Fetches the whole starting picture after a login. The program and preview answers ask for the
// items of their own scenes, and the scene list asks for those not held yet.
ObsMessages ObsV5Session::requestTally()
{
    ObsMessages messages = send(QStringLiteral("GetSceneList"), {}, true);
    messages += send(QStringLiteral("GetStudioModeEnabled"), {}, true);
    messages += send(QStringLiteral("GetCurrentProgramScene"), {}, true);
    messages += send(QStringLiteral("GetCurrentPreviewScene"), {}, true);
    return messages;
}

// The scene name is also stored with the pending request, as the answer does not repeat it. An
// empty name, as when there is no preview, asks for nothing.
ObsMessages ObsV5Session::requestItems(const QString& scene)
{
    if (scene.isEmpty())
        return {};
    return send(QStringLiteral("GetSceneItemList"), {{QStringLiteral("sceneName"), scene}}, true, scene);
}

ObsMessages ObsV5Session::requestGroupItems(const QString& group)
{
    if (group.isEmpty())
        return {};
    return send(QStringLiteral("GetGroupSceneItemList"), {{QStringLiteral("sceneName"), group}}, true, group);
}

// Handles the answers to the types in isTallyRequest. The preview must come before the check of
// ok, because its failure clears the preview scene; the other types ignore a failure.
ObsMessages ObsV5Session::handleTallyResponse(const Pending& pending, bool ok, const QJsonObject& data)
{
    const QString& type = pending.requestType;
    if (type == QLatin1String("GetCurrentPreviewScene")) {
        // Fails while studio mode is off: then there is no preview.
        const QString scene = ok ? sceneNameOf(data, QLatin1String("currentPreviewSceneName")) : QString();
        m_state.setPreviewScene(scene);
        return requestItems(scene);
    }
    if (!ok)
        return {};
    if (type == QLatin1String("GetCurrentProgramScene")) {
        const QString scene = sceneNameOf(data, QLatin1String("currentProgramSceneName"));
        m_state.setProgramScene(scene);
        return requestItems(scene);
    }
    if (type == QLatin1String("GetStudioModeEnabled")) {
        m_state.setStudioMode(data.value(QLatin1String("studioModeEnabled")).toBool());
        return {};
    }
    if (type == QLatin1String("GetSceneList")) {
        const QStringList scenes = namesOf(data.value(QLatin1String("scenes")), QLatin1String("sceneName"));
        m_state.setScenes(scenes);
        // Drops counters of scenes no longer held. A pending list asked for at count 2 then meets
        // 0 and is requested again; if the scene is gone, that request fails and the matter ends.
        for (auto it = m_itemEvents.begin(); it != m_itemEvents.end();)
            it = m_state.holdsItemsOf(it.key()) ? std::next(it) : m_itemEvents.erase(it);
        // Every scene's items are fetched now, so a later switch is resolved without a round trip.
        ObsMessages requests;
        for (const QString& scene : scenes.mid(0, ObsState::maxTallyScenes))
            if (!m_state.holdsItemsOf(scene))
                requests += requestItems(scene);
        return requests;
    }
    // A scene's or a group's item list; one that may predate an item event is asked for again.
    if (m_itemEvents.value(pending.input) != pending.itemEvents)
        return type == QLatin1String("GetSceneItemList") ? requestItems(pending.input)
                                                         : requestGroupItems(pending.input);
    QVector<ObsSceneItem> items;
    const QJsonArray array = data.value(QLatin1String("sceneItems")).toArray();
    QStringList groups;
    for (const QJsonValue& value : array) {
        if (items.size() >= ObsState::maxSceneItems)
            break;
        const QJsonObject object = value.toObject();
        ObsSceneItem item;
        item.id = itemId(object);
        item.source = object.value(QLatin1String("sourceName")).toString();
        item.visible = object.value(QLatin1String("sceneItemEnabled")).toBool();
        const bool group = object.value(QLatin1String("isGroup")).toBool();
        // Both groups and scenes used as sources count as nested, but only groups are collected
        // for a request of their own.
        item.nested
            = group || object.value(QLatin1String("sourceType")).toString() == QLatin1String("OBS_SOURCE_TYPE_SCENE");
        if (group)
            groups.append(item.source);
        items.append(item);
    }
    if (!m_state.setSceneItems(pending.input, items))
        return {};
    // Groups are not scenes of the scene list; their items are asked for here, one level down only.
    ObsMessages requests;
    // Answers about groups skip this step, which ends the descent after one level.
    if (type == QLatin1String("GetSceneItemList"))
        for (const QString& group : qAsConst(groups))
            if (!m_state.holdsItemsOf(group))
                requests += requestGroupItems(group);
    return requests;
}

// Walks m_inputs rather than the set, because a QSet has no fixed order and the list would
// otherwise change its order at random.
void ObsV5Session::updateSources()
{
    QStringList sources;
    for (const QString& input : qAsConst(m_inputs))
        if (m_audioInputs.contains(input))
            sources.append(input);
    m_state.setSources(sources);
}

// OBS writes a silent input's -inf dB as null; the linear value still tells the level.
double ObsV5Session::decibels(const QJsonObject& data)
{
    const QJsonValue db = data.value(QLatin1String("inputVolumeDb"));
    if (db.isDouble())
        return qMax(db.toDouble(), minDecibels);
    // Example: a multiplier of 0.5 gives about -6 dB, and 0.000001 gives -120, raised to the floor
    // of -100. Zero and a missing value go straight to the floor, as the logarithm of zero is
    // minus infinity.
    const double mul = data.value(QLatin1String("inputVolumeMul")).toDouble(0.0);
    return mul > 0.0 ? qMax(20.0 * std::log10(mul), minDecibels) : minDecibels;
}

// Starts a new poll and clears out old entries first, so lost answers free their places before the
// limit is tested. Each call counts as a poll, whether from the timer or from a user's request.
ObsMessages ObsV5Session::requestSources()
{
    ++m_polls;
    // An entry from poll 5 survives poll 15, since 5 + 10 is not below 15, and is dropped at poll
    // 16. The sum stands on the left because m_polls - pendingPolls would wrap around during the
    // first polls.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->poll + pendingPolls < m_polls ? m_pending.erase(it) : std::next(it);
    if (m_pending.size() >= maxPending)
        return {};
    return send(QStringLiteral("GetInputList"), {}, true);
}

// Tests the same limit but neither counts a poll nor expires entries; that is left to
// requestSources().
ObsMessages ObsV5Session::requestTransitions()
{
    if (m_pending.size() >= maxPending)
        return {};
    return send(QStringLiteral("GetSceneTransitionList"), {}, true);
}

ObsMessages ObsV5Session::requestStreamingStatus()
{
    if (m_pending.size() >= maxPending)
        return {};
    ObsMessages messages = send(QStringLiteral("GetStreamStatus"), {}, true);
    messages += send(QStringLiteral("GetRecordStatus"), {}, true);
    return messages;
}

// The source is passed twice: once for the server and once for the pending entry, from which
// receive() learns whose volume came back.
ObsMessages ObsV5Session::requestVolume(const QString& source)
{
    return send(QStringLiteral("GetInputVolume"), {{QStringLiteral("inputName"), source}}, true, source);
}

// The answer is not read; the new mute state arrives as an InputMuteStateChanged event.
ObsMessages ObsV5Session::toggleMute(const QString& source)
{
    return send(QStringLiteral("ToggleInputMute"), {{QStringLiteral("inputName"), source}}, false);
}

ObsMessages ObsV5Session::setVolume(double decibels, const QString& source)
{
    // NaN has no JSON number and no place in a range, so it is refused. Other values are clamped
    // below: 40 becomes 26 and -150 becomes -100.
    if (std::isnan(decibels))
        return {};
    return send(QStringLiteral("SetInputVolume"),
                {{QStringLiteral("inputName"), source},
                 {QStringLiteral("inputVolumeDb"), qBound(minDecibels, decibels, maxDecibels)}},
                false);
}

// As with recording below, the state is not changed here but when the server reports its output as
// active or not.
ObsMessages ObsV5Session::toggleStreaming() { return send(QStringLiteral("ToggleStream"), {}, false); }

ObsMessages ObsV5Session::toggleRecording() { return send(QStringLiteral("ToggleRecord"), {}, false); }

ObsMessages ObsV5Session::setCurrentTransition(const QString& name)
{
    return send(QStringLiteral("SetCurrentSceneTransition"), {{QStringLiteral("transitionName"), name}}, false);
}
