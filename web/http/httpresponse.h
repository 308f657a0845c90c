#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

// One response, built by a handler and sent by its connection once end() is called. The body is
// collected whole, so every response carries its Content-Length. Owned by the connection; a
// handler that keeps it past its signal must hold it in a QPointer.
class HttpConnection;
class HttpResponse;

// Told when a response ends, just before finished() is emitted: the sending connection, without a
// signal connection made for every request.
class HttpResponseListener
{
public:
    virtual void responseFinished(HttpResponse* response) = 0;

protected:
    ~HttpResponseListener() = default;
};

class HttpResponse : public QObject
{
    Q_OBJECT

public:
    explicit HttpResponse(QObject* parent = nullptr);

    void setStatusCode(int code);
    int statusCode() const { return m_status; }
    // Ignored when field or value could break the header block (CR, LF, NUL; ':' in the field).
    void addHeader(const QByteArray& field, const QByteArray& value);
    QByteArray header(const QByteArray& field) const;
    void write(const QByteArray& data);
    // Completes the response; later calls do nothing.
    void end(const QByteArray& data = QByteArray());
    bool isFinished() const { return m_finished; }
    const QByteArray& body() const { return m_body; }

    // Set by the connection before the handler runs.
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    bool keepAlive() const { return m_keepAlive; }
    void setHeadOnly(bool headOnly) { m_headOnly = headOnly; }

    // Status line, headers, Content-Length, Connection and body as they go on the wire.
    QByteArray toWire() const;
    static QByteArray reasonPhrase(int code);

signals:
    void finished();

private:
    friend class HttpConnection;
    HttpResponseListener* m_listener = nullptr;
    int m_status = 200;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    bool m_finished = false;
    bool m_keepAlive = true;
    bool m_headOnly = false;
};
