#include "web/webguard.h"

#include "web/http/httprequest.h"
#include "web/webrouter.h"

#include <QHostAddress>
#include <QHostInfo>

#include <algorithm>

QStringList WebGuard::localNames()
{
    QStringList names;
    const QString host = QHostInfo::localHostName().toLower();
    if (!host.isEmpty()) {
        names << host << host + QStringLiteral(".local");
        const QString domain = QHostInfo::localDomainName().toLower();
        if (!domain.isEmpty())
            names << host + QLatin1Char('.') + domain;
    }
    return names;
}

QString WebGuard::hostName(const QByteArray& host)
{
    QString text = QString::fromLatin1(host.trimmed()).toLower();
    if (text.startsWith(QLatin1Char('['))) {
        const int end = text.indexOf(QLatin1Char(']'));
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0 && colon == text.lastIndexOf(QLatin1Char(':')))
        text.truncate(colon);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

bool WebGuard::hostAllowed(const QByteArray& host, const QStringList& ownNames)
{
    const QString name = hostName(host);
    if (name.isEmpty())
        return false;
    if (name == QLatin1String("localhost") || ownNames.contains(name))
        return true;
    // An address literal can't be re-pointed by a DNS answer.
    const bool looksNumeric = name.contains(QLatin1Char(':'))
        || std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
    return looksNumeric && !QHostAddress(name).isNull();
}

QString WebGuard::refusal(const HttpRequest& request, const QString& path, const QStringList& ownNames)
{
    const QByteArray host = request.header("Host");
    if (!host.isEmpty() && !hostAllowed(host, ownNames))
        return QStringLiteral("foreign host");

    const QByteArray origin = request.header("Origin");
    if (!origin.isEmpty()) {
        const QByteArray own = "http://" + host.trimmed();
        if (host.isEmpty() || origin.trimmed().compare(own, Qt::CaseInsensitive) != 0)
            return QStringLiteral("foreign origin");
    }

    const QByteArray site = request.header("Sec-Fetch-Site").trimmed().toLower();
    if (site == "cross-site" || site == "same-site") {
        // Following a link or a bookmark to the remote's pages is how operators arrive.
        const bool navigation = request.header("Sec-Fetch-Mode").trimmed().toLower() == "navigate"
            && request.header("Sec-Fetch-Dest").trimmed().toLower() == "document";
        if (!navigation || !(WebRouter::isPagePath(path) || path == QLatin1String("/login")))
            return QStringLiteral("request from another site");
    }
    return {};
}
