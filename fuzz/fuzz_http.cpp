// Arbitrary bytes through the request parser, in pieces of fuzzed sizes, and every complete request
// through the router and into a response on the wire.
#include "web/http/httprequest.h"
#include "web/http/httprequestparser.h"
#include "web/http/httpresponse.h"
#include "web/webrouter.h"

#include <QLoggingCategory>
#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("camvela.*=false"));
    return 0;
}

namespace {
void check(bool condition)
{
    if (!condition)
        abort();
}

void serve(const HttpRequestParser& parser, bool dark)
{
    const HttpRequest request(parser);
    // A few routes with each kind of rule; what reaches a handler must obey them.
    static const WebRouter router = [] {
        using R = ParamRule;
        WebRouter r(QStringLiteral(":/fuzz-none/html/"), QStringLiteral("/nonexistent/downloads"));
        r.addRoute({QStringLiteral("/cam/setPreset"),
                    {R::text(QStringLiteral("presetName")), R::integer(QStringLiteral("presetNum"), 0, 127)},
                    false,
                    {}});
        r.addRoute({QStringLiteral("/cam/control"),
                    {R::integer(QStringLiteral("controlMethod")),
                     R::integer(QStringLiteral("panSpeed"), 0, 24, R::OutOfRange::Clamp)},
                    false,
                    {}});
        r.addRoute({QStringLiteral("/vmix/masterVolume"), {R::real(QStringLiteral("volume"), 0, 100)}, false, {}});
        r.addRoute({QStringLiteral("/cam/focusAuto"), {R::flag(QStringLiteral("focusAuto"))}, false, {}});
        r.addRoute({QStringLiteral("/vmix/status"), {}, true, {}});
        return r;
    }();
    // Plain targets skip the URL parser: what they read must be what it gives.
    check(request.path() == request.url().path(QUrl::FullyDecoded) && request.query() == request.url().query());
    const WebRoute route = router.route(request.method(), request.path(), request.query(), dark);
    if (route.kind == WebRoute::Kind::Api) {
        check(route.api && route.args.size() == route.api->params.size());
        for (int i = 0; i < route.args.size(); ++i) {
            const ParamRule& rule = route.api->params.at(i);
            if (rule.type == ParamRule::Type::Int || rule.type == ParamRule::Type::Double) {
                const double value = route.args.at(i).toDouble();
                check(value >= rule.min && value <= rule.max);
            }
        }
    }
    if (route.kind == WebRoute::Kind::File && !route.file.isEmpty()) {
        // Whatever the URL says, a file stays inside its folder.
        const QString name = route.file.mid(route.file.lastIndexOf(QLatin1Char('/')) + 1);
        check(!route.file.contains(QLatin1String("/../")) && name != QLatin1String(".."));
        check(route.file.startsWith(router.resourceRoot())
              || route.file.startsWith(QLatin1String("/nonexistent/downloads/snapshot_")));
    }
    WebRouter::processQuery(request.url().query());

    HttpResponse response;
    response.setKeepAlive(parser.keepAlive());
    response.setStatusCode(route.kind == WebRoute::Kind::File ? 200 : 400);
    // Request bytes as header text must never split the header block.
    for (const auto& h : request.headers())
        response.addHeader(h.first, h.second);
    response.end(request.rawUrl());
    const QByteArray wire = response.toWire();
    const int headerEnd = wire.indexOf("\r\n\r\n");
    check(headerEnd > 0 && wire.size() - headerEnd - 4 == request.rawUrl().size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: piece size and theme; the rest is the stream.
    const int piece = (data[0] & 0x3f) + 1;
    const bool dark = data[0] & 0x40;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int length = int(size - 1);

    HttpRequestParser parser(1024, 2048);
    int pos = 0;
    int start = 0;
    while (pos < length) {
        const int n = (data[0] & 0x80) ? length - pos : std::min(piece, length - pos);
        const HttpRequestParser::Result r = parser.feed(bytes + pos, n);
        check(r.consumed >= 0 && r.consumed <= n);
        pos += r.consumed;
        if (r.status == HttpRequestParser::Status::NeedMore) {
            check(r.consumed == n);
            continue;
        }
        if (r.status == HttpRequestParser::Status::Error) {
            check(r.errorCode == 400 || r.errorCode == 413 || r.errorCode == 431 || r.errorCode == 505);
            break;
        }
        check(pos - start <= 2 * 1024 + 2048 + 1024);
        serve(parser, dark);
        parser.reset();
        start = pos;
    }
    return 0;
}
