/*
 * Plays an OBS WebSocket server that speaks version 4 or 5 of the protocol, with its scenes,
 * sources and output flags held in memory. Each text message is parsed, recorded, announced by a
 * signal and then answered by the function for the version in use. The switch, set, add and remove
 * methods change the same state and send the matching event, so later answers agree with it. A
 * version 5 client has to identify itself before its requests are served; a version 4 client has
 * to authenticate only when a password is set.
 */
#include "tests/switcher/fakeobsserver.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

namespace {
// Worked out here again rather than borrowed from the client, so a wrong client digest fails.
QString expectedAuth(const QString& password)
{
    // The second hash runs over the Base64 text of the first, 44 characters for a 32-byte digest,
    // not over its raw bytes. Password before salt and secret before challenge also matter:
    // another order gives another digest.
    const QByteArray secret
        = QCryptographicHash::hash(password.toUtf8() + FakeObsServer::salt, QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + FakeObsServer::challenge, QCryptographicHash::Sha256).toBase64());
}
} // namespace

// The version must be 4 or 5, because some branches test for 4 and others for 5. A null password
// means no login, while an empty one that is not null still demands it, as the checks use
// isNull().
FakeObsServer::FakeObsServer(int version, const QString& password, QObject* parent)
    : QObject(parent)
    , m_version(version)
    , m_password(password)
    , m_server(new QWebSocketServer(QStringLiteral("fake obs"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeObsServer::onNewConnection);
}

FakeObsServer::~FakeObsServer()
{
    // The disconnected handler removes the client from this very list and emits clientGone().
    // Cutting the connection to it before abort() keeps the list unchanged during the loop and
    // stops signals from an object being destroyed.
    for (QWebSocket* client : qAsConst(m_clients)) {
        client->disconnect(this);
        client->abort();
    }
}

// Port 0 lets the system choose one. The result is the port really in use, or 0 when listening
// failed, in which case m_port keeps its earlier value.
quint16 FakeObsServer::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return 0;
    m_port = m_server->serverPort();
    return m_port;
}

// Only new connections are refused; clients already accepted stay connected until they are closed
// or aborted.
void FakeObsServer::stopListening() { m_server->close(); }

// Gives one entry per recorded message in order of arrival, so an index here fits the same index
// in received. A message without a type still takes its place, as an empty string.
QStringList FakeObsServer::requestTypes() const
{
    QStringList types;
    for (const QJsonObject& message : received) {
        if (m_version == 4)
            types << message.value(QLatin1String("request-type")).toString();
        else if (message.value(QLatin1String("op")).toInt() == 1)
            types << QStringLiteral("Identify");
        else
            types << message.value(QLatin1String("d")).toObject().value(QLatin1String("requestType")).toString();
    }
    return types;
}

// The text goes out unchecked and whatever the login state, so it need not be valid JSON.
void FakeObsServer::sendText(const QString& text)
{
    for (QWebSocket* client : qAsConst(m_clients))
        client->sendTextMessage(text);
}

void FakeObsServer::sendBinary(const QByteArray& data)
{
    for (QWebSocket* client : qAsConst(m_clients))
        client->sendBinaryMessage(data);
}

void FakeObsServer::closeClients(int code)
{
    // Starts a closing handshake that carries the code, where abortClients() drops the connection
    // without one.
    for (QWebSocket* client : qAsConst(m_clients))
        client->close(QWebSocketProtocol::CloseCode(code));
}

void FakeObsServer::abortClients()
{
    for (QWebSocket* client : qAsConst(m_clients))
        client->abort();
}

void FakeObsServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    while (QWebSocket* client = m_server->nextPendingConnection()) {
        // The socket was created as a child of the QWebSocketServer; from here it belongs to this
        // object until the disconnected handler disposes of it.
        client->setParent(this);
        m_clients.append(client);
        ++m_connections;
        // One flag serves the whole server, so each new connection has to log in again before it
        // is answered.
        m_loggedIn = false;
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString& text) { onMessage(client, text); });
        // The client leaves all three containers before clientGone() is emitted, so a listener
        // finds no trace of it. It is still emitting its own signal here, hence deleteLater()
        // rather than delete.
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            m_clients.removeAll(client);
            m_greeted.removeAll(client);
            m_subscriptions.remove(client);
            client->deleteLater();
            emit clientGone();
        });
        // Only version 5 has the server speak first; a version 4 client opens with a request. The
        // client may disconnect during the delay, so the timer holds a guarded pointer, and it
        // skips a client that answerV5() has greeted meanwhile.
        if (m_version == 5) {
            QPointer<QWebSocket> guarded(client);
            QTimer::singleShot(helloDelayMs, this, [this, guarded] {
                if (guarded && !m_greeted.contains(guarded))
                    sendHello(guarded);
            });
        }
        emit clientConnected();
    }
}

void FakeObsServer::sendHello(QWebSocket* client)
{
    // Noted at once, so that the timer and answerV5() between them send a client one Hello.
    m_greeted.append(client);
    QJsonObject d {{QStringLiteral("obsWebSocketVersion"), QStringLiteral("5.1.0")}, {QStringLiteral("rpcVersion"), 1}};
    // The presence of this object is what tells the client to send a digest; without a password it
    // is left out altogether.
    if (!m_password.isNull())
        d.insert(QStringLiteral("authentication"),
                 QJsonObject {{QStringLiteral("challenge"), QLatin1String(challenge)},
                              {QStringLiteral("salt"), QLatin1String(salt)}});
    sendJson(client, {{QStringLiteral("op"), 0}, {QStringLiteral("d"), d}});
}

void FakeObsServer::sendJson(QWebSocket* client, const QJsonObject& object)
{
    client->sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void FakeObsServer::onMessage(QWebSocket* client, const QString& text)
{
    // Text that is not a JSON object becomes an empty object and is still recorded. Version 4 then
    // answers it as an invalid request type, once past the login check.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    received.append(message);
    // Emitted before the answer is worked out, so a directly connected slot can still change the
    // state this reply is built from.
    emit messageReceived(message);
    if (m_version == 4)
        answerV4(client, message);
    else
        answerV5(client, message);
}

// Returns the first match, or null. The pointer leads into the sources list itself, so changes
// through it last, but it must not be kept while the list is altered.
FakeObsServer::Source* FakeObsServer::find(const QString& name)
{
    for (Source& source : sources)
        if (source.name == name)
            return &source;
    return nullptr;
}

void FakeObsServer::answerV4(QWebSocket* client, const QJsonObject& request)
{
    // The message has already been recorded, so a test can see that it arrived although the client
    // hears nothing.
    if (answer == Answer::Never)
        return;
    const QString type = request.value(QLatin1String("request-type")).toString();
    // The reply starts as a success that echoes the request's id. Branches add their fields and
    // fall through to the single send at the end; a failing branch leaves through fail(), which
    // sends its own reply.
    QJsonObject reply {{QStringLiteral("message-id"), request.value(QLatin1String("message-id"))},
                       {QStringLiteral("status"), QStringLiteral("ok")}};
    const auto fail = [&](const QString& error) {
        sendJson(client,
                 {{QStringLiteral("message-id"), request.value(QLatin1String("message-id"))},
                  {QStringLiteral("status"), QStringLiteral("error")},
                  {QStringLiteral("error"), error}});
    };
    // Comes before the login requests, so in this mode even GetAuthRequired and Authenticate fail.
    if (answer == Answer::WithErrors)
        return fail(QStringLiteral("broken"));
    const bool authRequired = !m_password.isNull();
    // This and Authenticate have to be handled ahead of the login check below, or a client could
    // never get past it.
    if (type == QLatin1String("GetAuthRequired")) {
        reply.insert(QStringLiteral("authRequired"), authRequired);
        if (authRequired) {
            reply.insert(QStringLiteral("challenge"), QLatin1String(challenge));
            reply.insert(QStringLiteral("salt"), QLatin1String(salt));
        } else {
            m_loggedIn = true;
        }
        return sendJson(client, reply);
    }
    if (type == QLatin1String("Authenticate")) {
        if (request.value(QLatin1String("auth")).toString() != expectedAuth(m_password))
            return fail(QStringLiteral("Authentication Failed."));
        m_loggedIn = true;
        return sendJson(client, reply);
    }
    if (authRequired && !m_loggedIn)
        return fail(QStringLiteral("Not Authenticated"));

    const QString name = request.value(QLatin1String("source")).toString();
    // Looked up for every request, though many name no source. Null is therefore normal here, and
    // each branch that uses the pointer checks it first.
    Source* source = find(name);
    if (type == QLatin1String("GetSourcesList")) {
        QJsonArray list;
        for (const Source& s : qAsConst(sources))
            list.append(QJsonObject {{QStringLiteral("name"), s.name},
                                     {QStringLiteral("type"), QStringLiteral("input")},
                                     {QStringLiteral("typeId"), QStringLiteral("ffmpeg_source")}});
        reply.insert(QStringLiteral("sources"), list);
    } else if (type == QLatin1String("GetVolume")) {
        if (!source)
            return fail(QStringLiteral("specified source doesn't exist"));
        reply.insert(QStringLiteral("name"), source->name);
        // The stored decibels go out unconverted, and SetVolume takes decibels back, whereas
        // version 5 reports a multiplier as well.
        reply.insert(QStringLiteral("volume"), source->volumeDb);
        reply.insert(QStringLiteral("muted"), source->muted);
    } else if (type == QLatin1String("ToggleMute")) {
        if (!source)
            return fail(QStringLiteral("specified source doesn't exist"));
        source->muted = !source->muted;
    } else if (type == QLatin1String("SetVolume")) {
        if (!source)
            return fail(QStringLiteral("specified source doesn't exist"));
        source->volumeDb = request.value(QLatin1String("volume")).toDouble();
    } else if (type == QLatin1String("GetStreamingStatus")) {
        reply.insert(QStringLiteral("streaming"), streaming);
        reply.insert(QStringLiteral("recording"), recording);
    } else if (type == QLatin1String("StartStopStreaming")) {
        // Starting and stopping are one toggle. The reply carries no new state and no event
        // follows, so the client has to ask for the status.
        streaming = !streaming;
    } else if (type == QLatin1String("StartStopRecording")) {
        recording = !recording;
    } else if (type == QLatin1String("GetTransitionList")) {
        QJsonArray list;
        for (const QString& t : qAsConst(transitions))
            list.append(QJsonObject {{QStringLiteral("name"), t}});
        reply.insert(QStringLiteral("transitions"), list);
        reply.insert(QStringLiteral("current-transition"), currentTransition);
    } else if (type == QLatin1String("SetCurrentTransition")) {
        currentTransition = request.value(QLatin1String("transition-name")).toString();
    } else if (type == QLatin1String("GetCurrentScene") || type == QLatin1String("GetPreviewScene")) {
        const bool preview = type == QLatin1String("GetPreviewScene");
        if (preview && !studioMode)
            return fail(QStringLiteral("studio mode not enabled"));
        // The scene is searched for by name, so a program or preview name that matches no entry in
        // scenes gives an error, not an empty reply.
        Scene* scene = findScene(preview ? previewScene : programScene);
        if (!scene)
            return fail(QStringLiteral("requested scene does not exist"));
        reply.insert(QStringLiteral("name"), scene->name);
        reply.insert(QStringLiteral("sources"), v4Sources(*scene));
    } else if (type == QLatin1String("GetStudioModeStatus")) {
        reply.insert(QStringLiteral("studio-mode"), studioMode);
    } else if (type == QLatin1String("GetSceneList")) {
        QJsonArray list;
        // Groups are stored among the scenes but are not scenes to the client; it sees their
        // contents as groupChildren of the items that show them.
        for (const Scene& scene : qAsConst(scenes))
            if (!scene.isGroup)
                list.append(
                    QJsonObject {{QStringLiteral("name"), scene.name}, {QStringLiteral("sources"), v4Sources(scene)}});
        reply.insert(QStringLiteral("current-scene"), programScene);
        reply.insert(QStringLiteral("scenes"), list);
    } else {
        return fail(QStringLiteral("invalid request type"));
    }
    sendJson(client, reply);
}

void FakeObsServer::answerV5(QWebSocket* client, const QJsonObject& message)
{
    // A missing op becomes -1, which matches no operation, instead of 0, the number of Hello.
    const int op = message.value(QLatin1String("op")).toInt(-1);
    const QJsonObject d = message.value(QLatin1String("d")).toObject();
    if (op == 1) {
        // A wrong digest is answered by the close code alone. The login flag stays unset and no
        // Identified message is sent.
        if (!m_password.isNull() && d.value(QLatin1String("authentication")).toString() != expectedAuth(m_password)) {
            client->close(QWebSocketProtocol::CloseCode(4009), QStringLiteral("Authentication failed."));
            return;
        }
        m_loggedIn = true;
        // Without a value OBS subscribes to every non-high-volume category.
        m_subscriptions.insert(client, d.value(QLatin1String("eventSubscriptions")).toInt(0x7ff));
        sendJson(client,
                 {{QStringLiteral("op"), 2},
                  {QStringLiteral("d"), QJsonObject {{QStringLiteral("negotiatedRpcVersion"), 1}}}});
        return;
    }
    // Anything but Identify sent before login ends the connection, and a client still waiting for
    // its Hello gets that first.
    if (!m_loggedIn) {
        // A delayed Hello models a slow link: it left before this message arrived.
        if (!m_greeted.contains(client))
            sendHello(client);
        client->close(QWebSocketProtocol::CloseCode(4007), QStringLiteral("Not identified"));
        return;
    }
    // Only requests, op 6, are answered. Silence applies to them alone: Identify was handled
    // above, so a client can log in and then wait in vain, unlike in version 4.
    if (op != 6 || answer == Answer::Never)
        return;
    const QString type = d.value(QLatin1String("requestType")).toString();
    // v5Response() takes ok and code by reference and may turn a success into a failure, so it has
    // to run before the response is put together. A volume request for an unknown input starts as
    // true and 100 and leaves as false and 600.
    bool ok = answer == Answer::Normally;
    int code = ok ? 100 : 500;
    QJsonObject data
        = ok ? v5Response(type, d.value(QLatin1String("requestData")).toObject(), ok, code) : QJsonObject();
    QJsonObject response {{QStringLiteral("requestType"), type},
                          {QStringLiteral("requestId"), d.value(QLatin1String("requestId"))},
                          {QStringLiteral("requestStatus"),
                           QJsonObject {{QStringLiteral("result"), ok}, {QStringLiteral("code"), code}}}};
    // A command with nothing to report, such as SetInputVolume, gets a status but no responseData.
    if (ok && !data.isEmpty())
        response.insert(QStringLiteral("responseData"), data);
    sendJson(client, {{QStringLiteral("op"), 7}, {QStringLiteral("d"), response}});
}

// Each branch returns its data and leaves ok and code alone on success. A failing branch sets both
// and returns an empty object.
QJsonObject FakeObsServer::v5Response(const QString& type, const QJsonObject& data, bool& ok, int& code)
{
    Source* source = find(data.value(QLatin1String("inputName")).toString());
    const bool needsAudio = type == QLatin1String("GetInputVolume") || type == QLatin1String("GetInputMute")
        || type == QLatin1String("ToggleInputMute") || type == QLatin1String("SetInputVolume");
    // Guards the four audio requests together, which is why their branches below use source
    // without a check. A new request that uses source must be added to needsAudio. An unknown
    // input gives 600, a known one without audio 604.
    if (needsAudio && (!source || !source->hasAudio)) {
        ok = false;
        code = source ? 604 : 600;
        return {};
    }
    if (type == QLatin1String("GetInputList")) {
        QJsonArray inputs;
        for (const Source& s : qAsConst(sources))
            inputs.append(QJsonObject {{QStringLiteral("inputName"), s.name},
                                       {QStringLiteral("inputKind"), QStringLiteral("ffmpeg_source")}});
        return {{QStringLiteral("inputs"), inputs}};
    }
    if (type == QLatin1String("GetInputVolume")) {
        // Decibels become an amplitude factor: 0 dB gives 1, -20 dB gives 10 to the power -1, or
        // 0.1.
        QJsonObject reply {{QStringLiteral("inputVolumeMul"), std::pow(10.0, source->volumeDb / 20.0)}};
        // Like OBS: a silent input's -inf dB goes out as null.
        reply.insert(QStringLiteral("inputVolumeDb"),
                     source->volumeDb <= -100.0 ? QJsonValue(QJsonValue::Null) : QJsonValue(source->volumeDb));
        // -100 dB would come out as 0.00001; from there down the input counts as silent, so the
        // factor is set to exactly 0.
        if (source->volumeDb <= -100.0)
            reply.insert(QStringLiteral("inputVolumeMul"), 0.0);
        return reply;
    }
    if (type == QLatin1String("GetInputMute"))
        return {{QStringLiteral("inputMuted"), source->muted}};
    if (type == QLatin1String("ToggleInputMute")) {
        source->muted = !source->muted;
        return {{QStringLiteral("inputMuted"), source->muted}};
    }
    if (type == QLatin1String("SetInputVolume")) {
        source->volumeDb = data.value(QLatin1String("inputVolumeDb")).toDouble();
        return {};
    }
    if (type == QLatin1String("GetSceneTransitionList")) {
        QJsonArray list;
        for (const QString& t : qAsConst(transitions))
            list.append(QJsonObject {{QStringLiteral("transitionName"), t},
                                     {QStringLiteral("transitionKind"), QStringLiteral("fade_transition")}});
        return {{QStringLiteral("transitions"), list},
                {QStringLiteral("currentSceneTransitionName"), currentTransition}};
    }
    if (type == QLatin1String("SetCurrentSceneTransition")) {
        currentTransition = data.value(QLatin1String("transitionName")).toString();
        return {};
    }
    // The index is the list's size before the append, so it counts listed scenes only. With a
    // group between two scenes they still get 0 and 1.
    if (type == QLatin1String("GetSceneList")) {
        QJsonArray list;
        for (const Scene& scene : qAsConst(scenes))
            if (!scene.isGroup)
                list.append(QJsonObject {{QStringLiteral("sceneName"), scene.name},
                                         {QStringLiteral("sceneIndex"), list.size()}});
        return {{QStringLiteral("currentProgramSceneName"), programScene},
                {QStringLiteral("currentPreviewSceneName"),
                 studioMode ? QJsonValue(previewScene) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("scenes"), list}};
    }
    if (type == QLatin1String("GetStudioModeEnabled"))
        return {{QStringLiteral("studioModeEnabled"), studioMode}};
    if (type == QLatin1String("GetCurrentProgramScene"))
        return {{QStringLiteral("currentProgramSceneName"), programScene}, {QStringLiteral("sceneName"), programScene}};
    // Without studio mode there is no preview to name, so the request fails, while GetSceneList
    // reports the preview as null and succeeds.
    if (type == QLatin1String("GetCurrentPreviewScene")) {
        if (!studioMode) {
            ok = false;
            code = 506;
            return {};
        }
        return {{QStringLiteral("currentPreviewSceneName"), previewScene}, {QStringLiteral("sceneName"), previewScene}};
    }
    if (type == QLatin1String("GetSceneItemList") || type == QLatin1String("GetGroupSceneItemList")) {
        Scene* scene = findScene(data.value(QLatin1String("sceneName")).toString());
        // Each request accepts only its own kind. GetSceneItemList naming a group compares true
        // with false and fails with 602; a name found nowhere gives 600.
        if (!scene || scene->isGroup != (type == QLatin1String("GetGroupSceneItemList"))) {
            ok = false;
            code = scene ? 602 : 600;
            return {};
        }
        return {{QStringLiteral("sceneItems"), v5Items(*scene)}};
    }
    if (type == QLatin1String("GetStreamStatus"))
        return {{QStringLiteral("outputActive"), streaming}};
    if (type == QLatin1String("GetRecordStatus"))
        return {{QStringLiteral("outputActive"), recording}};
    if (type == QLatin1String("ToggleStream")) {
        streaming = !streaming;
        return {{QStringLiteral("outputActive"), streaming}};
    }
    if (type == QLatin1String("ToggleRecord")) {
        recording = !recording;
        return {};
    }
    // Reached only by a type that no branch above knows.
    ok = false;
    code = 204;
    return {};
}

// Finds groups as well as scenes, since both are entries in scenes; a caller that cares has to
// test isGroup.
FakeObsServer::Scene* FakeObsServer::findScene(const QString& name)
{
    for (Scene& scene : scenes)
        if (scene.name == name)
            return &scene;
    return nullptr;
}

// Version 4 sends a group's items nested inside it, so this calls itself for each group. A group
// must not contain itself, directly or through another, or the calls would not end.
QJsonArray FakeObsServer::v4Sources(const Scene& scene)
{
    QJsonArray list;
    for (const SceneItem& item : scene.items) {
        QJsonObject source {{QStringLiteral("id"), item.id},
                            {QStringLiteral("name"), item.source},
                            {QStringLiteral("render"), item.visible},
                            {QStringLiteral("type"),
                             item.isGroup       ? QStringLiteral("group")
                                 : item.isScene ? QStringLiteral("scene")
                                                : QStringLiteral("ffmpeg_source")}};
        // A group with no entry of its own in scenes is still listed, just without groupChildren.
        // Items that show a whole scene are not expanded.
        if (const Scene* group = item.isGroup ? findScene(item.source) : nullptr)
            source.insert(QStringLiteral("groupChildren"), v4Sources(*group));
        list.append(source);
    }
    return list;
}

// Stays flat, unlike v4Sources(): the client fetches a group's items with GetGroupSceneItemList.
// Scenes and groups share one sourceType, so isGroup is what tells them apart, being true or null.
QJsonArray FakeObsServer::v5Items(const Scene& scene) const
{
    QJsonArray list;
    for (const SceneItem& item : scene.items)
        list.append(
            QJsonObject {{QStringLiteral("sceneItemId"), item.id},
                         {QStringLiteral("sourceName"), item.source},
                         {QStringLiteral("sceneItemEnabled"), item.visible},
                         {QStringLiteral("isGroup"), item.isGroup ? QJsonValue(true) : QJsonValue(QJsonValue::Null)},
                         {QStringLiteral("sourceType"),
                          item.isGroup || item.isScene ? QStringLiteral("OBS_SOURCE_TYPE_SCENE")
                                                       : QStringLiteral("OBS_SOURCE_TYPE_INPUT")},
                         {QStringLiteral("sceneItemIndex"), list.size()}});
    return list;
}

void FakeObsServer::sendEvent(int category, const QString& type, const QJsonObject& data)
{
    // The category is both the intent sent and the bit tested against each client's subscriptions.
    // A client that asked for 4 gets scene events but no item events, as 4 & 128 is 0. One that
    // has not identified has no entry, reads as 0 and gets nothing.
    const QJsonObject event {{QStringLiteral("op"), 5},
                             {QStringLiteral("d"),
                              QJsonObject {{QStringLiteral("eventType"), type},
                                           {QStringLiteral("eventIntent"), category},
                                           {QStringLiteral("eventData"), data}}}};
    for (QWebSocket* client : qAsConst(m_clients))
        if (m_subscriptions.value(client) & category)
            sendJson(client, event);
}

// The fields are taken by value because the event's type is added to them. There is no
// subscription to test in version 4, so every connected client is sent the event, logged in or
// not.
void FakeObsServer::sendV4Event(const QString& type, QJsonObject fields)
{
    fields.insert(QStringLiteral("update-type"), type);
    for (QWebSocket* client : qAsConst(m_clients))
        sendJson(client, fields);
}

namespace {
// Each is a single bit, and bits 2, 7 and 10 all lie within the default mask 0x7ff, so a client
// that names no subscriptions receives all three.
constexpr int scenesCategory = 1 << 2;
constexpr int sceneItemsCategory = 1 << 7;
constexpr int uiCategory = 1 << 10;
} // namespace

void FakeObsServer::switchProgram(const QString& scene)
{
    // Set before the event goes out, so a client that reacts by asking for the scene gets the new
    // one.
    programScene = scene;
    if (m_version == 5) {
        sendEvent(scenesCategory, QStringLiteral("CurrentProgramSceneChanged"), {{QStringLiteral("sceneName"), scene}});
    } else if (const Scene* found = findScene(scene)) {
        sendV4Event(QStringLiteral("SwitchScenes"),
                    {{QStringLiteral("scene-name"), scene}, {QStringLiteral("sources"), v4Sources(*found)}});
    }
}

void FakeObsServer::switchPreview(const QString& scene)
{
    // Remembered even while studio mode is off, when no event is sent, so it is the preview
    // reported once the mode is turned on.
    previewScene = scene;
    if (!studioMode)
        return;
    if (m_version == 5) {
        sendEvent(scenesCategory, QStringLiteral("CurrentPreviewSceneChanged"), {{QStringLiteral("sceneName"), scene}});
    } else if (const Scene* found = findScene(scene)) {
        sendV4Event(QStringLiteral("PreviewSceneChanged"),
                    {{QStringLiteral("scene-name"), scene}, {QStringLiteral("sources"), v4Sources(*found)}});
    }
}

void FakeObsServer::setStudioMode(bool on)
{
    // The event follows each call, even one that sets the value already held.
    studioMode = on;
    if (m_version == 5)
        sendEvent(uiCategory, QStringLiteral("StudioModeStateChanged"), {{QStringLiteral("studioModeEnabled"), on}});
    else
        sendV4Event(QStringLiteral("StudioModeSwitched"), {{QStringLiteral("new-state"), on}});
}

void FakeObsServer::setItemVisible(const QString& sceneName, const QString& source, bool visible)
{
    // The name of a group works too, which is how an item inside a group is shown or hidden. An
    // unknown name changes nothing and sends nothing.
    Scene* scene = findScene(sceneName);
    if (!scene)
        return;
    // Does not stop at the first match: a source placed twice in the scene has both items changed,
    // with one event for each id.
    for (SceneItem& item : scene->items) {
        if (item.source != source)
            continue;
        item.visible = visible;
        if (m_version == 5)
            sendEvent(sceneItemsCategory, QStringLiteral("SceneItemEnableStateChanged"),
                      {{QStringLiteral("sceneName"), sceneName},
                       {QStringLiteral("sceneItemId"), item.id},
                       {QStringLiteral("sceneItemEnabled"), visible}});
        else
            sendV4Event(QStringLiteral("SceneItemVisibilityChanged"),
                        {{QStringLiteral("scene-name"), sceneName},
                         {QStringLiteral("item-name"), source},
                         {QStringLiteral("item-id"), item.id},
                         {QStringLiteral("item-visible"), visible}});
    }
}

void FakeObsServer::addItem(const QString& sceneName, const SceneItem& item)
{
    Scene* scene = findScene(sceneName);
    if (!scene)
        return;
    // Appended before the event is built, so size() - 1 is the new item's own index: as the third
    // item it gets 3 - 1 = 2.
    scene->items.append(item);
    if (m_version == 5)
        sendEvent(sceneItemsCategory, QStringLiteral("SceneItemCreated"),
                  {{QStringLiteral("sceneName"), sceneName},
                   {QStringLiteral("sourceName"), item.source},
                   {QStringLiteral("sceneItemId"), item.id},
                   {QStringLiteral("sceneItemIndex"), scene->items.size() - 1}});
    else
        sendV4Event(QStringLiteral("SceneItemAdded"),
                    {{QStringLiteral("scene-name"), sceneName},
                     {QStringLiteral("item-name"), item.source},
                     {QStringLiteral("item-id"), item.id}});
}

void FakeObsServer::removeItem(const QString& sceneName, const QString& source)
{
    Scene* scene = findScene(sceneName);
    if (!scene)
        return;
    // Runs backwards so that a removal shifts only items already visited. With the source at 0 and
    // 2, index 2 goes first and 0 stays where it was; the events go out in that order too.
    for (int i = scene->items.size() - 1; i >= 0; --i) {
        // A copy, since the event below still needs the id after the item has left the list.
        const SceneItem item = scene->items.at(i);
        if (item.source != source)
            continue;
        scene->items.removeAt(i);
        if (m_version == 5)
            sendEvent(sceneItemsCategory, QStringLiteral("SceneItemRemoved"),
                      {{QStringLiteral("sceneName"), sceneName},
                       {QStringLiteral("sourceName"), source},
                       {QStringLiteral("sceneItemId"), item.id}});
        else
            sendV4Event(QStringLiteral("SceneItemRemoved"),
                        {{QStringLiteral("scene-name"), sceneName},
                         {QStringLiteral("item-name"), source},
                         {QStringLiteral("item-id"), item.id}});
    }
}
