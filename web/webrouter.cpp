#include "web/webrouter.h"

#include <QJsonValue>
#include <QUrl>

#include <vector>

namespace {
constexpr int kGet = 1;

enum class ArgType { Text, Int, Double, TrueText, AlwaysFalse };

struct Param
{
    const char* name;
    ArgType type;
};

struct ApiEntry
{
    const char* path;
    WebApi api;
    std::vector<Param> params;
};

const std::vector<ApiEntry>& apiTable()
{
    using A = ArgType;
    static const std::vector<ApiEntry> table = {
        {"/vmix/settings", WebApi::GetVMixSettings, {}},
        {"/vmix/status", WebApi::GetVMixStatus, {}},
        {"/vmix/saveReconnect",
         WebApi::VmixSaveReconnect,
         {{"vmixIp", A::Text}, {"vmixPort", A::Int}, {"vmixId", A::Text}, {"vmixPwd", A::Text}}},
        {"/vmix/sourceVolume", WebApi::SetVMixSourceVolume, {{"sourceName", A::Text}, {"volume", A::Double}}},
        {"/vmix/sourceMuted", WebApi::SetVMixSourceMuted, {{"sourceName", A::Text}}},
        {"/vmix/masterVolume", WebApi::SetVMixMasterVolume, {{"volume", A::Double}}},
        {"/vmix/masterMuted", WebApi::SetVMixMasterMuted, {}},
        {"/vmix/toggleStreaming", WebApi::VmixToggleStreaming, {}},
        {"/vmix/toggleRecording", WebApi::VmixToggleRecording, {}},
        {"/vmix/togglePlayList", WebApi::VmixTogglePlayList, {}},
        {"/vmix/transition", WebApi::VmixApplyTransition, {{"transition", A::Int}}},
        {"/vmix/setPreview", WebApi::VmixSetPreview, {{"sourceName", A::Text}}},
        {"/obs/status", WebApi::GetObsStatus, {}},
        {"/obs/settings", WebApi::GetObsSettings, {}},
        {"/obs/sourceVolume", WebApi::SetObsSourceVolume, {{"sourceName", A::Text}, {"volume", A::Double}}},
        {"/obs/sourceMuted", WebApi::SetObsSourceMuted, {{"sourceName", A::Text}}},
        {"/obs/toggleStreaming", WebApi::ObsToggleStreaming, {}},
        {"/obs/toggleRecording", WebApi::ObsToggleRecording, {}},
        {"/obs/transition", WebApi::ObsSetTransition, {{"transition", A::Text}}},
        {"/obs/saveReconnect",
         WebApi::ObsSaveReconnect,
         {{"obsIp", A::Text}, {"obsPort", A::Int}, {"obsPwd", A::Text}}},
        {"/cam/settings", WebApi::GetCameraSettings, {}},
        {"/cam/saveSettings", WebApi::SaveCameraSettings, {{"camList", A::Text}}},
        // The page sends "isUploadImage", but no upload exists: the flag is always false.
        {"/cam/setPreset",
         WebApi::SetPreset,
         {{"presetName", A::Text}, {"presetNum", A::Int}, {nullptr, A::AlwaysFalse}}},
        {"/cam/checkImg", WebApi::CheckImageDownloaded, {}},
        {"/cam/recallPreset", WebApi::RecallPreset, {{"presetNum", A::Int}, {"callSpeed", A::Int}}},
        {"/cam/connect", WebApi::ConnectCam, {{"camNum", A::Int}}},
        {"/cam/control",
         WebApi::ControlCam,
         {{"controlMethod", A::Int},
          {"panSpeed", A::Int},
          {"tiltSpeed", A::Int},
          {"zoomSpeed", A::Int},
          {"focusSpeed", A::Int}}},
        {"/cam/stopControl", WebApi::StopControl, {{"controlMethod", A::Int}}},
        {"/cam/focusAuto", WebApi::FocusAuto, {{"focusAuto", A::TrueText}}},
        {"/cam/getCurrentCamInfo", WebApi::GetCurrentCamInfo, {}},
    };
    return table;
}

QVariant convert(const QString& text, ArgType type)
{
    switch (type) {
    case ArgType::Text:
        return text;
    case ArgType::Int:
        return text.toInt(nullptr, 10);
    case ArgType::Double:
        return text.toDouble();
    case ArgType::TrueText:
        return text == QLatin1String("true");
    case ArgType::AlwaysFalse:
        return false;
    }
    return {};
}

WebRoute simple(WebRoute::Kind kind)
{
    WebRoute r;
    r.kind = kind;
    return r;
}
} // namespace

WebRouter::WebRouter(const QString& resourceRoot, const QString& downloadsFolder)
    : m_resourceRoot(resourceRoot)
    , m_downloadsFolder(downloadsFolder)
{ }

QJsonObject WebRouter::processQuery(const QString& query)
{
    QJsonObject result;
    const QStringList pieces = query.split(QLatin1Char('&'));
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        if (parts.size() != 2) {
            result.insert(QStringLiteral("status"), QStringLiteral("FAILED"));
            result.insert(QStringLiteral("msg"), QStringLiteral("The url is not correct"));
            break;
        }
        result.insert(parts.at(0), parts.at(1));
    }
    return result;
}

bool WebRouter::paramMiddleware(const QJsonObject& query, QUERY_VALIDATION rule)
{
    switch (rule) {
    case ASSET_QUERY:
        return query.contains(QLatin1String("_type")) && query.contains(QLatin1String("_name"));
    case PAGE_QUERY:
        return query.contains(QLatin1String("theme"));
    }
    return false;
}

bool WebRouter::isPlainFileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..")
        && !name.contains(QChar(0));
}

WebRoute WebRouter::route(int method, const QUrl& url, bool useDarkTheme) const
{
    if (method != kGet)
        return simple(WebRoute::Kind::MethodNotAllowed);
    const QString path = url.path(QUrl::FullyDecoded);
    const QString query = url.query();

    if (path == QLatin1String("/"))
        return page(query, QStringLiteral("-both.html"), useDarkTheme);
    if (path == QLatin1String("/camera"))
        return page(query, QStringLiteral("-camera.html"), useDarkTheme);
    if (path == QLatin1String("/switcher"))
        return page(query, QStringLiteral("-switcher.html"), useDarkTheme);
    if (path == QLatin1String("/assets"))
        return asset(query);

    for (const ApiEntry& entry : apiTable()) {
        if (path != QLatin1String(entry.path))
            continue;
        WebRoute r = simple(WebRoute::Kind::Api);
        r.api = entry.api;
        if (entry.params.empty())
            return r;
        const QJsonObject parsed = processQuery(query);
        for (const Param& p : entry.params) {
            if (!p.name) {
                r.args.append(convert(QString(), p.type));
                continue;
            }
            const QJsonValue value = parsed.value(QLatin1String(p.name));
            if (value.isUndefined())
                return simple(WebRoute::Kind::BadRequest);
            r.args.append(convert(value.toString(), p.type));
        }
        return r;
    }
    return simple(WebRoute::Kind::PageNotFound);
}

WebRoute WebRouter::page(const QString& query, const QString& pageSuffix, bool useDarkTheme) const
{
    bool dark = useDarkTheme;
    WebRoute r = simple(WebRoute::Kind::File);
    if (!query.isEmpty()) {
        const QJsonObject parsed = processQuery(query);
        if (!paramMiddleware(parsed, PAGE_QUERY))
            return simple(WebRoute::Kind::PageNotFound);
        const QString theme = parsed.value(QLatin1String("theme")).toString();
        if (theme == QLatin1String("dark"))
            dark = true;
        else if (theme == QLatin1String("light"))
            dark = false;
        else
            return simple(WebRoute::Kind::PageNotFound);
        r.storeDarkTheme = dark ? 1 : 0;
    }
    r.file = m_resourceRoot + (dark ? QStringLiteral("dark/dark") : QStringLiteral("light/light")) + pageSuffix;
    r.contentType = "text/html";
    return r;
}

WebRoute WebRouter::asset(const QString& query) const
{
    const QJsonObject parsed = processQuery(query);
    if (!paramMiddleware(parsed, ASSET_QUERY))
        return simple(WebRoute::Kind::BadRequest);
    const QString type = parsed.value(QLatin1String("_type")).toString();
    const QString name = parsed.value(QLatin1String("_name")).toString();

    WebRoute r = simple(WebRoute::Kind::File);
    QString folder;
    if (type == QLatin1String("img")) {
        r.contentType = "image/apng";
        folder = m_resourceRoot + QStringLiteral("assets/");
    } else if (type == QLatin1String("preset")) {
        r.contentType = "image/apng";
        folder = m_downloadsFolder + QStringLiteral("/snapshot_");
        r.useDefault = true;
    } else if (type == QLatin1String("js")) {
        r.contentType = "text/javascript";
        folder = m_resourceRoot + QStringLiteral("js/");
    } else if (type == QLatin1String("css")) {
        r.contentType = "text/css";
        folder = m_resourceRoot + QStringLiteral("css/");
    } else {
        return simple(WebRoute::Kind::BadRequest);
    }
    if (isPlainFileName(name))
        r.file = folder + name;
    return r;
}

QString WebRouter::formValue(const QString& text)
{
    QString value = text;
    value.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(value.toUtf8());
}
