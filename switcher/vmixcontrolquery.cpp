#include "switcher/vmixcontrolquery.h"

QString VMixControlQuery::encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString VMixControlQuery::function(const QString& name) { return QStringLiteral("function=") + name; }

QString VMixControlQuery::apiPrefix(const Endpoint& endpoint)
{
    return QStringLiteral("http://") + encoded(endpoint.userId) + QLatin1Char(':') + encoded(endpoint.password)
        + QLatin1Char('@') + endpoint.address + QLatin1Char(':') + QString::number(endpoint.port)
        + QStringLiteral("/api/?");
}

QUrl VMixControlQuery::baseUrl(const Endpoint& endpoint, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setUserName(endpoint.userId, QUrl::DecodedMode);
    url.setPassword(endpoint.password, QUrl::DecodedMode);
    url.setHost(endpoint.address);
    url.setPort(endpoint.port);
    url.setPath(path);
    return url;
}

QUrl VMixControlQuery::statusUrl(const Endpoint& endpoint) { return baseUrl(endpoint, QStringLiteral("/api")); }

QUrl VMixControlQuery::controlUrl(const Endpoint& endpoint, const QString& query)
{
    QUrl url = baseUrl(endpoint, QStringLiteral("/api/"));
    // The query is already encoded; an empty one still leaves the "?" of the bare prefix.
    url.setQuery(query.isEmpty() ? QStringLiteral("") : query, QUrl::StrictMode);
    return url;
}

QString VMixControlQuery::setVolume(double volume, const QString& input)
{
    return function(QStringLiteral("SetVolume")) + QStringLiteral("&value=") + QString::number(volume, 'g', 6)
        + QStringLiteral("&input=") + encoded(input);
}

QString VMixControlQuery::audio(const QString& input)
{
    return function(QStringLiteral("Audio")) + QStringLiteral("&input=") + encoded(input);
}

QString VMixControlQuery::setMasterVolume(int volume)
{
    return function(QStringLiteral("SetMasterVolume")) + QStringLiteral("&value=") + QString::number(volume);
}

QString VMixControlQuery::masterAudio() { return function(QStringLiteral("MasterAudio")); }

QString VMixControlQuery::transition(int transition)
{
    static const char* const names[]
        = {"QuickPlay", "Cut", "Transition1", "Transition2", "Transition3", "Transition4", "FadeToBlack"};
    if (transition < VMIX_QUICK_PLAY || transition > VMIX_FADE_TO_BLACK)
        return QString();
    const QString query = function(QLatin1String(names[transition]));
    return transition == VMIX_FADE_TO_BLACK ? query : query + QStringLiteral("&input=0");
}

QString VMixControlQuery::previewInput(const QString& input)
{
    return function(QStringLiteral("PreviewInput")) + QStringLiteral("&input=") + encoded(input);
}

QString VMixControlQuery::startStopStreaming() { return function(QStringLiteral("StartStopStreaming")); }

QString VMixControlQuery::startStopRecording() { return function(QStringLiteral("StartStopRecording")); }

QString VMixControlQuery::startPlayList() { return function(QStringLiteral("StartPlayList")); }

QString VMixControlQuery::stopPlayList() { return function(QStringLiteral("StopPlayList")); }
