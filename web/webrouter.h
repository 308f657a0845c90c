#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <limits>

class HttpResponse;
class QUrl;

// Rule sets of paramMiddleware.
enum QUERY_VALIDATION { ASSET_QUERY, PAGE_QUERY };

// One query parameter of an API route: how its text converts and which values pass.
struct ParamRule
{
    // Int and Double: decimal text only (an Int without a fraction); anything else is refused like
    // a missing parameter, then the range applies. Flag: true exactly for the text "true".
    enum class Type { Text, Int, Double, Flag };
    enum class OutOfRange { Refuse, Clamp };

    QString name;
    Type type = Type::Text;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    OutOfRange outOfRange = OutOfRange::Refuse;
    // Taken when the parameter is absent; without one the parameter is required.
    QVariant fallback = QVariant();

    static ParamRule text(const QString& name) { return {name, Type::Text}; }
    static ParamRule flag(const QString& name) { return {name, Type::Flag}; }
    static ParamRule integer(const QString& name) { return {name, Type::Int}; }
    static ParamRule integer(const QString& name, int min, int max, OutOfRange o = OutOfRange::Refuse)
    {
        return {name, Type::Int, double(min), double(max), o};
    }
    static ParamRule real(const QString& name, double min, double max, OutOfRange o = OutOfRange::Clamp)
    {
        return {name, Type::Double, min, max, o};
    }
};

// An API route: the path, what it may be asked with, its parameters in handler order and its handler.
struct ApiRoute
{
    using Handler = std::function<void(HttpResponse*, const QVariantList&)>;

    QString path;
    QVector<ParamRule> params;
    // Only reads state: HEAD is answered like GET. Other routes act, so they take GET alone.
    bool readOnly = false;
    Handler handler;
    // The handler may answer after it returns (it waits on a camera, with a time-out of its own).
    bool answersLater = false;
};

// What to do with one request, decided from its method and URL alone.
struct WebRoute
{
    enum class Kind { MethodNotAllowed, PageNotFound, BadRequest, OutOfRange, File, Api };

    Kind kind = Kind::PageNotFound;
    // File: the path to serve (empty when the name can't be a file), its type, and for preset
    // pictures whether the theme's default picture stands in for a missing one.
    QString file;
    QByteArray contentType;
    bool useDefault = false;
    // A page request that names a theme: 1 dark, 0 light; -1 leaves the stored choice alone.
    int storeDarkTheme = -1;
    // MethodNotAllowed: the methods the path takes.
    QByteArray allow;
    // OutOfRange: which rule refused.
    QString refusal;
    // Api: the route and its checked parameters in handler order.
    const ApiRoute* api = nullptr;
    QVariantList args;
};

// Maps a request to a WebRoute through one table of API routes. Files are named, never opened
// (a preset picture's earlier name is looked for when its current one is missing), and the stored
// theme is an input.
class WebRouter
{
public:
    // resourceRoot ends with "/" (":/camvela-assets/html/"); downloadsFolder holds the preset pictures.
    WebRouter(const QString& resourceRoot, const QString& downloadsFolder);

    // A later route with the same path replaces the earlier one.
    void addRoute(const ApiRoute& route);
    void removeRoute(const QString& path);
    ApiRoute* find(const QString& path);
    const QVector<ApiRoute>& apiRoutes() const { return m_routes; }
    void setResourceRoot(const QString& resourceRoot) { m_resourceRoot = resourceRoot; }

    // path fully decoded, query as QUrl::query() gives it; the theme matters only for pages.
    WebRoute route(int method, const QString& path, const QString& query, bool useDarkTheme) const;
    // Whether the path is one of the pages (a browser navigates to these).
    static bool isPagePath(const QString& path);

    // Checks and converts a query against a route's rules.
    static WebRoute apply(const ApiRoute& route, const QString& query);

    static QJsonObject processQuery(const QString& query);
    static bool paramMiddleware(const QJsonObject& query, QUERY_VALIDATION rule);
    // A "_name" that could leave its folder names no file.
    static bool isPlainFileName(const QString& name);
    // Text parameters reach the handlers with "+" and the query delimiters still encoded, as the pages
    // form-encode them; this restores what the page sent ("Desktop+Audio" names "Desktop Audio").
    static QString formValue(const QString& text);

    // The page and asset routes on their own, by query text.
    WebRoute page(const QString& query, const QString& pageSuffix, bool useDarkTheme) const;
    WebRoute asset(const QString& query) const;

    const QString& resourceRoot() const { return m_resourceRoot; }

private:
    QString m_resourceRoot;
    QString m_downloadsFolder;
    QVector<ApiRoute> m_routes;
};
