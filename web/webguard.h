#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class HttpRequest;

// Refuses requests that another web site makes through the operator's browser, and requests whose
// Host names a foreign domain (DNS rebinding). Requests without these headers (tools, scripts,
// controllers) pass. Socket-free: the machine's own names are an input.
class WebGuard
{
public:
    // The machine's own host names, as a browser may put them in Host.
    static QStringList localNames();

    // Empty when the request may go on; otherwise why it is refused.
    static QString refusal(const HttpRequest& request, const QString& path, const QStringList& ownNames);

    static bool hostAllowed(const QByteArray& host, const QStringList& ownNames);
    // The host part of a Host header, without port, brackets or a trailing dot, in lower case.
    static QString hostName(const QByteArray& host);
};
