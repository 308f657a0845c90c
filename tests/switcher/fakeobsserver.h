#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

class QWebSocket;
class QWebSocketServer;

// A small OBS speaking obs-websocket protocol 4 or 5 JSON over a real WebSocket on loopback.
class FakeObsServer : public QObject
{
    Q_OBJECT

public:
    struct Source
    {
        QString name;
        double volumeDb = 0.0;
        bool muted = false;
        bool hasAudio = true;
    };
    enum class Answer { Normally, WithErrors, Never };
    struct SceneItem
    {
        qint64 id = 0;
        QString source;
        bool visible = true;
        // The source is another scene, or a group (whose items are the scene of that name marked isGroup).
        bool isScene = false;
        bool isGroup = false;
    };
    struct Scene
    {
        QString name;
        QList<SceneItem> items;
        bool isGroup = false;
    };

    static constexpr const char* challenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";
    static constexpr const char* salt = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";

    FakeObsServer(int version, const QString& password, QObject* parent = nullptr);
    ~FakeObsServer() override;

    quint16 listen(quint16 port = 0);
    void stopListening();
    quint16 port() const { return m_port; }

    QList<Source> sources;
    QStringList transitions {QStringLiteral("Fade"), QStringLiteral("Cut")};
    QString currentTransition = QStringLiteral("Fade");
    bool streaming = false;
    bool recording = false;
    Answer answer = Answer::Normally;
    // Protocol 5: how long after the handshake the Hello goes out.
    int helloDelayMs = 0;
    QList<Scene> scenes;
    QString programScene;
    // Kept while studio mode is off, as OBS does, but then not reported.
    QString previewScene;
    bool studioMode = false;

    // Changes made in OBS, announced to logged-in clients with the events each protocol has.
    void switchProgram(const QString& scene);
    void switchPreview(const QString& scene);
    void setStudioMode(bool on);
    void setItemVisible(const QString& scene, const QString& source, bool visible);
    void addItem(const QString& scene, const SceneItem& item);
    void removeItem(const QString& scene, const QString& source);

    // Every text message a client sent, parsed, in order of arrival.
    QList<QJsonObject> received;
    // "request-type" (4) or "requestType" (5) of the received requests, "Identify" for op 1.
    QStringList requestTypes() const;
    int connectionCount() const { return m_connections; }
    int clientCount() const { return m_clients.size(); }
    bool loggedIn() const { return m_loggedIn; }

    void sendText(const QString& text);
    void sendBinary(const QByteArray& data);
    void closeClients(int code = 1000);
    void abortClients();

signals:
    void messageReceived(const QJsonObject& message);
    void clientConnected();
    void clientGone();

private:
    void onNewConnection();
    void onMessage(QWebSocket* client, const QString& text);
    void sendHello(QWebSocket* client);
    void answerV4(QWebSocket* client, const QJsonObject& request);
    void answerV5(QWebSocket* client, const QJsonObject& message);
    QJsonObject v5Response(const QString& type, const QJsonObject& data, bool& ok, int& code);
    Source* find(const QString& name);
    static void sendJson(QWebSocket* client, const QJsonObject& object);
    Scene* findScene(const QString& name);
    QJsonArray v4Sources(const Scene& scene);
    QJsonArray v5Items(const Scene& scene) const;
    // Protocol 5 sends an event only to clients that subscribed to its category.
    void sendEvent(int category, const QString& type, const QJsonObject& data);
    void sendV4Event(const QString& type, QJsonObject fields);

    int m_version;
    QString m_password;
    QWebSocketServer* m_server;
    QList<QWebSocket*> m_clients;
    QList<QWebSocket*> m_greeted;
    QHash<QWebSocket*, int> m_subscriptions;
    quint16 m_port = 0;
    int m_connections = 0;
    bool m_loggedIn = false;
};
