#include "web/webrouter.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <limits>
#include <optional>

namespace {
constexpr int kGet = 1;
constexpr int kHead = 2;

// Decimal text only: an optional minus, ASCII digits and, for a real, one decimal point. Anything
// else (hexadecimal, exponents, NaN, infinities, other scripts' digits, nothing) is no number, and
// is never read as 0.
std::optional<double> number(const QString& text, ParamRule::Type type)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"));
    const QRegularExpression& form = type == ParamRule::Type::Int ? integer : real;
    if (text.size() > 64 || !form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

WebRoute simple(WebRoute::Kind kind)
{
    WebRoute r;
    r.kind = kind;
    return r;
}

QString rangeText(const QString& name, double min, double max)
{
    return name + QStringLiteral(" must be from ") + QString::number(min, 'g', 12) + QStringLiteral(" to ")
        + QString::number(max, 'g', 12);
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

void WebRouter::addRoute(const ApiRoute& route)
{
    removeRoute(route.path);
    m_routes.append(route);
}

void WebRouter::removeRoute(const QString& path)
{
    for (int i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes.at(i).path == path)
            m_routes.remove(i);
    }
}

ApiRoute* WebRouter::find(const QString& path)
{
    for (ApiRoute& entry : m_routes) {
        if (entry.path == path)
            return &entry;
    }
    return nullptr;
}

bool WebRouter::isPagePath(const QString& path)
{
    return path == QLatin1String("/") || path == QLatin1String("/camera") || path == QLatin1String("/switcher");
}

WebRoute WebRouter::route(int method, const QString& path, const QString& query, bool useDarkTheme) const
{
    const ApiRoute* api = nullptr;
    for (const ApiRoute& entry : m_routes) {
        if (entry.path == path)
            api = &entry;
    }
    const bool isFile = isPagePath(path) || path == QLatin1String("/assets");
    if (!api && !isFile)
        return simple(WebRoute::Kind::PageNotFound);
    const bool headAllowed = isFile || api->readOnly;
    if (method != kGet && !(method == kHead && headAllowed)) {
        WebRoute r = simple(WebRoute::Kind::MethodNotAllowed);
        r.allow = headAllowed ? QByteArray("GET, HEAD") : QByteArray("GET");
        return r;
    }

    if (path == QLatin1String("/"))
        return page(query, QStringLiteral("-both.html"), useDarkTheme);
    if (path == QLatin1String("/camera"))
        return page(query, QStringLiteral("-camera.html"), useDarkTheme);
    if (path == QLatin1String("/switcher"))
        return page(query, QStringLiteral("-switcher.html"), useDarkTheme);
    if (path == QLatin1String("/assets"))
        return asset(query);
    return apply(*api, query);
}

WebRoute WebRouter::apply(const ApiRoute& route, const QString& query)
{
    WebRoute r = simple(WebRoute::Kind::Api);
    r.api = &route;
    if (route.params.isEmpty())
        return r;
    const QJsonObject parsed = processQuery(query);
    for (const ParamRule& rule : route.params) {
        const QJsonValue value = parsed.value(rule.name);
        if (value.isUndefined()) {
            if (rule.fallback.isNull())
                return simple(WebRoute::Kind::BadRequest);
            r.args.append(rule.fallback);
            continue;
        }
        const QString text = value.toString();
        if (rule.type == ParamRule::Type::Text || rule.type == ParamRule::Type::Flag) {
            r.args.append(rule.type == ParamRule::Type::Text ? QVariant(text)
                                                             : QVariant(text == QLatin1String("true")));
            continue;
        }
        const std::optional<double> parsed = number(text, rule.type);
        if (!parsed)
            return simple(WebRoute::Kind::BadRequest);
        double n = *parsed;
        // An int parameter takes int values only, whatever its rule's range says.
        const double min
            = rule.type == ParamRule::Type::Int ? qMax(rule.min, double(std::numeric_limits<int>::min())) : rule.min;
        const double max
            = rule.type == ParamRule::Type::Int ? qMin(rule.max, double(std::numeric_limits<int>::max())) : rule.max;
        if (n < min || n > max) {
            if (rule.outOfRange == ParamRule::OutOfRange::Refuse) {
                WebRoute refused = simple(WebRoute::Kind::OutOfRange);
                refused.refusal = rangeText(rule.name, min, max);
                return refused;
            }
            n = qBound(min, n, max);
        }
        const QVariant converted = rule.type == ParamRule::Type::Int ? QVariant(int(n)) : QVariant(n);
        r.args.append(converted);
    }
    return r;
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
        // "<camera>_preset<n>.jpg": the picture under its current name, or the one an earlier
        // version wrote when only that exists.
        static const QRegularExpression presetName(QStringLiteral("^(.+)_preset(0|[1-9]\\d{0,2})\\.jpg$"));
        const QRegularExpressionMatch match = presetName.match(name);
        if (match.hasMatch() && isPlainFileName(name)) {
            const QString current = folder + name;
            const QString legacy = folder + match.captured(1) + match.captured(2) + QStringLiteral(".jpg");
            r.file = QFileInfo::exists(current) || !QFileInfo::exists(legacy) ? current : legacy;
            return r;
        }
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
