#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Preset pictures over HTTP for one camera: a bounded queue, one request at a time, each given up
// after a time-out or once it grows past a size cap, the body written to the preset's file. The
// camera says where the picture is and, when the camera asks for it, how to sign in.
class SnapshotDownloader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMaxBytes = 16 * 1024 * 1024;

    struct Limits
    {
        // Presets waiting for their turn, the running one not counted.
        int maxWaiting = 32;
        // The whole request, sign-in retry included, from its start to its last byte.
        int timeoutMs = 5000;
        qint64 maxBytes = DefaultMaxBytes;
    };

    // Where the picture is taken from, asked when a request starts; an invalid URL fails it.
    using UrlSource = std::function<QUrl()>;
    // Given the camera's challenge (its WWW-Authenticate header) and the URL, the Authorization
    // header to ask once more with; empty: the refusal stands.
    using Authenticator = std::function<QByteArray(const QByteArray& challenge, const QUrl& url)>;

    // cameraId names the pictures (getDownloadImagePath) and the log lines.
    SnapshotDownloader(const QString& cameraId, const UrlSource& url, const Limits& limits, QObject* parent = nullptr);
    ~SnapshotDownloader() override;

    void setAuthenticator(const Authenticator& authenticator) { m_authenticator = authenticator; }
    // Counts from the next request.
    void setTimeoutMs(int timeoutMs);

    // Queues a preset's picture. A preset already waiting keeps its place: the picture is taken when
    // it runs. False when the queue is full.
    bool request(int presetNum);
    int waiting() const { return int(m_queue.size()); }
    bool busy() const { return !m_reply.isNull(); }

signals:
    // The picture was received; written to its file unless the file could not be opened (logged).
    void finished(int presetNum);
    // No picture: the camera refused or failed, the time-out passed, or it was too large.
    void failed(int presetNum, const QString& reason);

private:
    void startNext();
    void get(const QUrl& url, const QByteArray& authorization);
    void onFinished(QNetworkReply* reply);
    void fail(const QString& reason);
    void store(const QByteArray& picture);

    QString m_cameraId;
    UrlSource m_url;
    Limits m_limits;
    Authenticator m_authenticator;
    QNetworkAccessManager* m_http;
    QTimer* m_deadline;
    std::deque<int> m_queue;
    QPointer<QNetworkReply> m_reply;
    int m_preset = -1;
    bool m_signed = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
};
