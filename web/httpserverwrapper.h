#pragma once

#include "web/webrouter.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class AppSettings;
class HttpRequest;
class HttpResponse;
class HttpServer;

// The web server front: listens on the configured address, serves the pages, their assets and the
// preset pictures, checks API requests and hands each to its signal. The receiver of an API signal
// answers before it returns, through completeHttpServerRespOK or completeHttpServerRespFAIL.
class HttpServerWrapper : public QObject
{
    Q_OBJECT

public:
    explicit HttpServerWrapper(AppSettings* settings, QObject* parent = nullptr);
    ~HttpServerWrapper() override;

    static QString defaultResourceRoot() { return QStringLiteral(":/camvela-assets/html/"); }
    // Where pages, scripts, styles and pictures are read from; ends with "/".
    void setResourceRoot(const QString& root);

    // False when already listening or when listening fails.
    bool turnOnServer(const QString& nic, int port);
    void turnOffServer();
    bool isListening() const;
    quint16 serverPort() const;
    HttpServer* httpServer() const { return m_server; }

    // turnOnServer with the stored address and port; the caller shows startFailureMessage() on false.
    bool startHttpServer();
    // turnOffServer; always true.
    bool stopHttpServer();
    static QString startFailureMessage();

    static QJsonObject processQuery(const QString& query) { return WebRouter::processQuery(query); }
    static bool paramMiddleware(const QJsonObject& query, QUERY_VALIDATION rule)
    {
        return WebRouter::paramMiddleware(query, rule);
    }

    void provPage(HttpResponse* resp, const QString& query, const QString& pageSuffix);
    void provAssets(HttpResponse* resp, const QString& query);
    bool writeFile(HttpResponse* resp, const QString& path, bool useDefault);
    static void endWithBadRequest(HttpResponse* resp);
    static void endWithPageNotFound(HttpResponse* resp);

    // The API's answer envelope: "status" "OK" and "msg" "" set in the payload, sent as JSON with 200.
    static void completeHttpServerRespOK(QJsonObject payload, HttpResponse* resp);
    // "status" "FAILED" and "msg" the given text, sent as JSON with 200.
    static void completeHttpServerRespFAIL(const QString& msg, HttpResponse* resp);

public slots:
    void handleRequest(HttpRequest* req, HttpResponse* resp);

signals:
    void getVMixSettings(HttpResponse* resp);
    void getVMixStatus(HttpResponse* resp);
    void vmixSaveReconnect(HttpResponse* resp, QString vmixIp, int vmixPort, QString vmixId, QString vmixPwd);
    void setVMixSourceVolume(HttpResponse* resp, QString sourceName, double volume);
    void setVMixSourceMuted(HttpResponse* resp, QString sourceName);
    void setVMixMasterVolume(HttpResponse* resp, double volume);
    void setVMixMasterMuted(HttpResponse* resp);
    void vmixToggleStreaming(HttpResponse* resp);
    void vmixToggleRecording(HttpResponse* resp);
    void vmixTogglePlayList(HttpResponse* resp);
    void vmixApplyTransition(HttpResponse* resp, int transition);
    void vmixSetPreview(HttpResponse* resp, QString sourceName);
    void getObsStatus(HttpResponse* resp);
    void getObsSettings(HttpResponse* resp);
    void setObsSourceVolume(HttpResponse* resp, QString sourceName, double volume);
    void setObsSourceMuted(HttpResponse* resp, QString sourceName);
    void obsToggleStreaming(HttpResponse* resp);
    void obsToggleRecording(HttpResponse* resp);
    void obsSetTransition(HttpResponse* resp, QString transition);
    void obsSaveReconnect(HttpResponse* resp, QString obsIp, int obsPort, QString obsPwd);
    void getCameraSettings(HttpResponse* resp);
    void getCurrentCamInfo(HttpResponse* resp);
    void saveCameraSettings(HttpResponse* resp, QString camListJson);
    void setPreset(HttpResponse* resp, QString presetName, int presetNum, bool isUploadImage);
    void recallPreset(HttpResponse* resp, int presetNum, int presetSpeed);
    void connectCam(HttpResponse* resp, int camNum);
    void controlCam(HttpResponse* resp, int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed, int focusSpeed);
    void focusAuto(HttpResponse* resp, bool focusAuto);
    void checkImageDownloaded(HttpResponse* resp);
    void stopControl(HttpResponse* resp, int controlMethod);
    // Declared for the pages' focus lock; no route emits it.
    void focusLock(HttpResponse* resp, bool focusLock);

private:
    void serveFile(HttpResponse* resp, const WebRoute& route);
    void emitApi(HttpResponse* resp, const WebRoute& route);
    QString defaultPicture() const;

    AppSettings* m_settings;
    HttpServer* m_server;
    WebRouter m_router;
};
