// The web front as the benchmarks meet it: HttpServerWrapper on loopback with a handler that answers
// /cam/getCurrentCamInfo with the envelope the application's handler sends, through the signal and
// completeHttpServerRespOK. Runs until killed.
//   bench_http_server --port N [--write-body FILE]
// Prints "listening <port>" once it accepts connections.

#include "base/appsettings.h"
#include "web/http/httpresponse.h"
#include "web/httpserverwrapper.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
QJsonObject currentCamInfo()
{
    QJsonArray presets;
    for (int i = 1; i <= 9; ++i)
        presets.append(QStringLiteral("Preset%1").arg(i));
    QJsonObject payload;
    payload.insert(QStringLiteral("camIndex"), 0);
    payload.insert(QStringLiteral("presets"), presets);
    payload.insert(QStringLiteral("camId"), QStringLiteral("192.168.0.100"));
    payload.insert(QStringLiteral("focusAuto"), false);
    return payload;
}
} // namespace

int main(int argc, char** argv)
{
    // A settings folder of its own: the benchmark never touches an operator's settings.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(true);

    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("camvela.*.debug=false\ncamvela.*.info=false"));
    const QStringList args = app.arguments();
    const int portAt = args.indexOf(QStringLiteral("--port"));
    const int bodyAt = args.indexOf(QStringLiteral("--write-body"));
    const int port = portAt > 0 && portAt + 1 < args.size() ? args.at(portAt + 1).toInt() : 8080;

    if (bodyAt > 0 && bodyAt + 1 < args.size()) {
        // The same bytes the handler sends, for the reference server.
        QJsonObject envelope = currentCamInfo();
        envelope.insert(QStringLiteral("status"), QStringLiteral("OK"));
        envelope.insert(QStringLiteral("msg"), QString());
        QFile body(args.at(bodyAt + 1));
        if (!body.open(QIODevice::WriteOnly) || body.write(QJsonDocument(envelope).toJson()) < 0)
            return 1;
    }

    AppSettings settings;
    HttpServerWrapper web(&settings);
    QObject::connect(&web, &HttpServerWrapper::getCurrentCamInfo, &web,
                     [](HttpResponse* resp) { HttpServerWrapper::completeHttpServerRespOK(currentCamInfo(), resp); });
    if (!web.turnOnServer(QStringLiteral("127.0.0.1"), port)) {
        QTextStream(stderr) << HttpServerWrapper::startFailureMessage() << '\n';
        return 1;
    }
    QTextStream(stdout) << "listening " << web.serverPort() << Qt::endl;
    return app.exec();
}
