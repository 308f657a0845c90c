/*
 * Fetches preset pictures from a camera one at a time and stores them as files. request() puts a
 * preset in the queue, startNext() takes the first when nothing is running, and get() sends the
 * HTTP request. onFinished() then either repeats it once with an authorization, reports a failure
 * or stores the picture, and the next preset follows. m_reply marks a running download, while
 * m_preset and the flags describe that one only.
 */
#include "camera/snapshotdownloader.h"

#include "base/logcategories.h"
#include "camera/camerapaths.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace {

// Network error texts may quote the address; an account in it stays out of the log and the status line.
QString withoutAccount(QString text, const QUrl& url)
{
    // Without this check the loop would search for a bare @ and strip it from any text. Both
    // spellings are removed below because a message may quote the password percent-encoded or
    // decoded.
    if (url.userInfo().isEmpty())
        return text;
    for (const QUrl::ComponentFormattingOption format : {QUrl::FullyEncoded, QUrl::PrettyDecoded})
        text.replace(url.userInfo(format) + QLatin1Char('@'), QString());
    return text;
}

} // namespace

SnapshotDownloader::SnapshotDownloader(const QString& cameraId, const UrlSource& url, const Limits& limits,
                                       QObject* parent)
    : QObject(parent)
    , m_cameraId(cameraId)
    , m_url(url)
    , m_limits(limits)
    , m_http(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    // Negative limits count as 0. A maxWaiting of 0 refuses every request, since even an idle
    // downloader queues a preset before starting it.
    m_limits.maxWaiting = std::max(0, m_limits.maxWaiting);
    m_limits.maxBytes = std::max<qint64>(0, m_limits.maxBytes);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        // Set before abort(), which emits finished() at once; onFinished() then reports the
        // timeout instead of a cancelled request.
        m_timedOut = true;
        m_reply->abort();
    });
}

SnapshotDownloader::~SnapshotDownloader()
{
    // The access manager, a child, aborts the running reply when it goes: nothing may call back into us.
    if (m_reply)
        m_reply->disconnect(this);
}

// Applies from the next download on; a deadline already running keeps its length.
void SnapshotDownloader::setTimeoutMs(int timeoutMs) { m_limits.timeoutMs = timeoutMs; }

bool SnapshotDownloader::request(int presetNum)
{
    // A preset still waiting is not queued twice, as one picture will serve both requests. The one
    // being fetched has left the queue and can be requested again.
    if (std::find(m_queue.cbegin(), m_queue.cend(), presetNum) != m_queue.cend())
        return true;
    if (int(m_queue.size()) >= m_limits.maxWaiting) {
        qCWarning(lcCamera) << "snapshot of preset" << presetNum << "from" << m_cameraId
                            << "not taken:" << m_limits.maxWaiting << "already wait";
        return false;
    }
    m_queue.push_back(presetNum);
    // With an unusable address this emits failed() before request() returns true, so true means
    // accepted, not started.
    startNext();
    return true;
}

void SnapshotDownloader::startNext()
{
    if (m_reply || m_queue.empty())
        return;
    m_preset = m_queue.front();
    m_queue.pop_front();
    m_signed = false;
    m_timedOut = false;
    // Asked for only now, so a preset that waited gets the address valid at its turn.
    const QUrl url = m_url ? m_url() : QUrl();
    // The address comes from the camera: only a picture over HTTP is fetched, never a local file.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(QStringLiteral("no HTTP address for the snapshot"));
        return;
    }
    // Started once per preset and not in get(), so the first try and the signed one share the same
    // time.
    m_deadline->start(m_limits.timeoutMs);
    get(url, {});
}

void SnapshotDownloader::get(const QUrl& url, const QByteArray& authorization)
{
    QNetworkRequest request(url);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // Reset for each try, so an oversized 401 answer does not count against the signed one.
    m_tooLarge = false;
    QNetworkReply* reply = m_http->get(request);
    m_reply = reply;
    // The total is -1 while the length is unknown; then only the bytes received can trip the
    // limit. A known length that is too large stops the download early.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply || (received <= m_limits.maxBytes && total <= m_limits.maxBytes))
            return;
        m_tooLarge = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void SnapshotDownloader::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Cleared before anything else, because startNext() does nothing while it is set.
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // m_signed allows a single repeat, so a wrong password cannot loop. If the authenticator
    // returns nothing, the 401 is handled as a failure below.
    if (status == 401 && !m_signed && !m_timedOut && m_authenticator) {
        const QByteArray authorization = m_authenticator(reply->rawHeader("WWW-Authenticate"), reply->url());
        if (!authorization.isEmpty()) {
            m_signed = true;
            get(reply->url(), authorization);
            return;
        }
    }
    m_deadline->stop();
    // An aborted reply also carries a network error, so the timeout and size flags are tested
    // first to give the real reason.
    if (m_timedOut) {
        fail(QStringLiteral("no picture within %1 ms").arg(m_limits.timeoutMs));
        return;
    }
    if (m_tooLarge || reply->bytesAvailable() > m_limits.maxBytes) {
        fail(QStringLiteral("picture larger than %1 bytes").arg(m_limits.maxBytes));
        return;
    }
    if (status == 401 && m_signed) {
        fail(QStringLiteral("the camera refused the user name or password"));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(withoutAccount(reply->errorString(), reply->url()));
        return;
    }
    // A redirection or any other answer but success is no picture.
    if (status < 200 || status > 299) {
        fail(QStringLiteral("the camera answered HTTP %1").arg(status));
        return;
    }
    // store() reads m_preset, so it must run before startNext() replaces it; the number is copied
    // for the signal for the same reason. The signal comes last, when the next download is already
    // under way.
    store(reply->readAll());
    const int presetNum = m_preset;
    startNext();
    emit finished(presetNum);
}

void SnapshotDownloader::fail(const QString& reason)
{
    const int presetNum = m_preset;
    qCWarning(lcCamera) << "snapshot of preset" << presetNum << "from" << m_cameraId << "failed:" << reason;
    startNext();
    emit failed(presetNum, reason);
}

void SnapshotDownloader::store(const QByteArray& picture)
{
    // Written aside and renamed into place, so a failed write never leaves half a picture.
    const QString path = getDownloadImagePath(m_cameraId, m_preset);
    QSaveFile file(path);
    // A short write skips commit(), and QSaveFile then discards its temporary file, leaving an
    // earlier picture in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size() || !file.commit())
        qCWarning(lcCamera) << "cannot write snapshot" << path << ":" << file.errorString();
}
