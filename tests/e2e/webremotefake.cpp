/*
 * Serves the web pages on a free loopback port and answers their API calls from memory. The route
 * tables of CameraApi and SwitcherApi are registered first, then connectAll puts a lambda of its
 * own on the handler names, and only then does the server start. Each lambda logs its arguments,
 * reads or changes the members of FakeHandlers, and completes the response it was given.
 * Connecting, storing presets, muting and toggling show up in later status replies, while movement
 * and volume calls leave nothing but their log line. The port is announced on standard output
 * before the event loop runs, and the end of standard input stops it.
 */
#include "base/appsettings.h"
#include "tests/support/testenvironment.h"
#include "web/cameraapi.h"
#include "web/http/httpresponse.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

// The real web front and resource tree, answered by a stand-in for the application's API handlers that
// keeps a little state the way the camera and switcher would, and prints every API call as one JSON line:
// {"t": ms since start, "api": handler name, "args": [converted arguments]}.
// The browser tests drive the pages against it and read what each action sent.
// Each stored preset writes its snapshot (a PNG under the camera's .jpg name; browsers go by content) and raises the
// "downloaded" flag, as a camera's finished download does.

namespace {

// A name that must show as text wherever the server hands it out.
const QString kHostile = QStringLiteral("<img src=x onerror=alert(1)>");

// Filled by brace lists in several places, so the order of the fields matters: usb, id, name,
// transport, extra.
struct Camera
{
    bool usb = false;
    // Also the key of the stored preset names and a part of the snapshot's file name, so presets
    // belong to the id and not to the slot in the list.
    QString id;
    QString name;
    QString transport = QStringLiteral("tcp");
    // Keys of other protocols and transports (ONVIF, serial), passed through as they are.
    QJsonObject extra;
};

// The lambdas registered by connectAll reach the state through this, so the object has to stay in
// place while requests are served. Replies depend on the calls made before them.
class FakeHandlers : public QObject
{
public:
    // Fills the whole state before connectAll registers the lambdas that read it.
    explicit FakeHandlers(HttpServerWrapper* web)
        : m_web(web)
    {
        // The "t" of every log line counts from here, not from the start of the process.
        m_clock.start();
        for (int i = 0; i < 8; ++i)
            m_cams.append({false,
                           QStringLiteral("127.0.0.%1").arg(11 + i),
                           QStringLiteral("Camera %1").arg(i + 1),
                           QStringLiteral("tcp"),
                           {}});
        m_cams[1].name = kHostile;
        // The one USB camera, camera 3. Once it is connected, getCurrentCamInfo reports no auto
        // focus.
        m_cams[2] = {true, QStringLiteral("USB PTZ Cam"), QStringLiteral("Desk"), QStringLiteral("tcp"), {}};
        m_cams[4].transport = QStringLiteral("udp");
        // Passed on to the page as it is. It says that a password exists and holds none.
        m_cams[6].extra = {{QStringLiteral("protocol"), QStringLiteral("onvif")},
                           {QStringLiteral("onvifPort"), 8899},
                           {QStringLiteral("onvifUser"), QStringLiteral("admin")},
                           {QStringLiteral("hasPassword"), true}};
        m_cams[7] = {false,
                     QStringLiteral("/dev/ttyUSB0"),
                     QStringLiteral("Camera 8"),
                     QStringLiteral("serial"),
                     {{QStringLiteral("serialAddress"), 2}, {QStringLiteral("serialBaud"), 38400}}};
        // The inner key is the preset number, not an index: preset 3 of camera 1 carries the
        // markup name.
        m_presets[m_cams[0].id][3] = kHostile;
        // The order is name, key, volume, muted. "Slides" has an empty volume, which the status
        // reply hands on as an empty string.
        m_inputs = {{QStringLiteral("Cam A"), QStringLiteral("key-a"), QStringLiteral("100"), false},
                    {QStringLiteral("Slides"), QStringLiteral("key-b"), QString(), false},
                    {kHostile, QStringLiteral("key-c"), QStringLiteral("6.25"), true}};
        m_sources = {{QStringLiteral("Desktop Audio"), -20.0, false}, {kHostile, 0.0, true}};
        m_transitions = QStringList {QStringLiteral("Cut"), QStringLiteral("Fade"), kHostile};
        connectAll();
    }

private:
    struct Input
    {
        QString name;
        QString key;
        QString volume;
        bool muted;
    };
    struct Source
    {
        QString name;
        double volume;
        bool muted;
    };

    // The name and the order of the arguments are what the tests read, so a change here or at a
    // caller changes what they see. Compact JSON escapes line breaks inside strings, which keeps
    // every call on one line, such as {"api":"connectCam","args":[0],"t":1234}.
    void log(const char* api, const QJsonArray& args)
    {
        // JSON numbers are doubles, so the 64-bit count of milliseconds is converted explicitly.
        const QJsonObject line {{QStringLiteral("t"), double(m_clock.elapsed())},
                                {QStringLiteral("api"), QLatin1String(api)},
                                {QStringLiteral("args"), args}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        // Without the flush the lines would sit in the buffer when standard output is a pipe, and
        // the test would wait in vain.
        std::fflush(stdout);
    }

    // Completes the response with the payload, or with an empty object for calls that have nothing
    // to tell.
    static void ok(HttpResponse* resp, const QJsonObject& payload = {})
    {
        HttpServerWrapper::completeHttpServerRespOK(payload, resp);
    }

    // Gives nine names, with preset n at index n - 1. Without a camera they are "Preset1" to
    // "Preset9". With one, a preset that was never named shows its number: camera 1 starts with
    // "1", "2", the markup name, "4".
    QJsonArray presetNames() const
    {
        QJsonArray names;
        for (int n = 1; n <= 9; ++n) {
            if (m_camIndex < 0)
                names.append(QStringLiteral("Preset%1").arg(n));
            else
                names.append(m_presets.value(m_cams[m_camIndex].id).value(n, QString::number(n)));
        }
        return names;
    }

    void storeSnapshot(int presetNum)
    {
        QImage picture(64, 36, QImage::Format_RGB32);
        // The blue part runs from 0x41 for preset 1 to 0x49 for preset 9, so the pictures of two
        // presets differ.
        picture.fill(QColor(0x20, 0x90, 0x40 + presetNum));
        // The format is named because Qt would otherwise choose JPEG from the suffix.
        picture.save(AppSettings::downloadsFolder() + QStringLiteral("/snapshot_") + m_cams[m_camIndex].id
                         + QStringLiteral("_preset") + QString::number(presetNum) + QStringLiteral(".jpg"),
                     "PNG");
        // Raised after the file is written, so a page that sees the flag can load the picture.
        m_downloaded = true;
    }

    // Camera 1 answers, camera 2 has gone silent, camera 3 has no camera, the others are not connected.
    static QJsonArray linkStates()
    {
        // The states are fixed by position: connecting another camera or saving a new list does
        // not change them.
        QJsonArray links;
        for (int n = 1; n <= 8; ++n) {
            const QString state = n == 1 ? QStringLiteral("connected")
                : n == 2                 ? QStringLiteral("notResponding")
                : n == 3                 ? QStringLiteral("notConfigured")
                                         : QStringLiteral("idle");
            // Makes the same choice as the state above, so the two chains have to be changed
            // together.
            const QString text = n == 1 ? QStringLiteral("Connected")
                : n == 2                ? QStringLiteral("Not responding")
                : n == 3                ? QStringLiteral("Not configured")
                                        : QStringLiteral("Not connected");
            links.append(QJsonObject {{QStringLiteral("state"), state}, {QStringLiteral("text"), text}});
        }
        return links;
    }

    // Every lambda logs before it does anything else, so a call that is refused or has no effect
    // appears in the output too. The parameters after the response are the request's arguments in
    // their converted types, and the log gets them in the same order.
    void connectAll()
    {
        HttpServerWrapper* w = m_web;
        w->setHandler(QStringLiteral("/cam/settings"), this, [this](HttpResponse* r) {
            log("getCameraSettings", {});
            QJsonArray list;
            // qAsConst keeps the loop from detaching the shared vector.
            for (const Camera& c : qAsConst(m_cams)) {
                // Starts from the extra keys and then inserts the common ones, so a common key
                // wins over an extra one of the same name.
                QJsonObject entry = c.extra;
                entry.insert(QStringLiteral("isUsbCam"), c.usb);
                entry.insert(QStringLiteral("camId"), c.id);
                entry.insert(QStringLiteral("camName"), c.name);
                entry.insert(QStringLiteral("transport"), c.transport);
                list.append(entry);
            }
            ok(r,
               {{QStringLiteral("camList"), list},
                {QStringLiteral("usbDevices"), QJsonArray {QStringLiteral("USB PTZ Cam"), kHostile}}});
        });
        // The text is taken by value because it is decoded in place below.
        w->setHandler(QStringLiteral("/cam/saveSettings"), this, [this](HttpResponse* r, QString json) {
            // Logged before decoding, so the test sees the argument in the form in which the
            // handler received it.
            log("saveCameraSettings", {json});
            // Decoded whole, as the application does: paths and names keep their "/" and "%".
            json = QUrl::fromPercentEncoding(json.toUtf8());
            // Text that is not a JSON array yields an empty one, which the size check below
            // refuses.
            const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
            if (list.size() != 8)
                return HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("Wrong camera settings!"), r);
            // Cleared only after the check, so a refused list leaves the old cameras as they were.
            m_cams.clear();
            for (const QJsonValue& v : list) {
                // take() removes each key it reads, so what is left over in the object becomes the
                // extra part. The keys differ from those of the settings reply: "isUsb" and "name"
                // come in here, "isUsbCam" and "camName" go out there.
                QJsonObject o = v.toObject();
                // A missing transport becomes "tcp"; the other missing fields become false or
                // empty.
                Camera c {o.take(QLatin1String("isUsb")).toBool(),
                          o.take(QLatin1String("camId")).toString(),
                          o.take(QLatin1String("name")).toString(),
                          o.take(QLatin1String("transport")).toString(QStringLiteral("tcp")),
                          {}};
                // A password is written, never read back: the list says only that there is one.
                if (!o.take(QLatin1String("onvifPassword")).isUndefined())
                    o.insert(QStringLiteral("hasPassword"), true);
                // By now only the keys of other protocols are left, plus the password flag if one
                // was sent or already set.
                c.extra = o;
                m_cams.append(c);
            }
            // The slots may hold other cameras now, so the selection is dropped. Until the next
            // connect the page gets index -1, an empty id and the names "Preset1" to "Preset9".
            m_camIndex = -1;
            ok(r);
        });
        w->setHandler(QStringLiteral("/cam/getCurrentCamInfo"), this, [this](HttpResponse* r) {
            log("getCurrentCamInfo", {});
            // Every use of m_camIndex as an index has to be guarded, because this call is also
            // answered before a camera is connected. Auto focus counts as possible in that case.
            // The tally is fixed, with camera 1 on program and camera 2 on preview.
            ok(r,
               {{QStringLiteral("camIndex"), m_camIndex},
                {QStringLiteral("presets"), presetNames()},
                {QStringLiteral("camId"), m_camIndex < 0 ? QString() : m_cams[m_camIndex].id},
                {QStringLiteral("focusAuto"), m_camIndex >= 0 && m_focusAuto},
                {QStringLiteral("links"), linkStates()},
                // A USB camera moves, zooms, focuses and keeps presets, but has no auto focus.
                {QStringLiteral("can"),
                 QJsonObject {{QStringLiteral("panTilt"), true},
                              {QStringLiteral("zoom"), true},
                              {QStringLiteral("focus"), true},
                              {QStringLiteral("autoFocus"), m_camIndex < 0 || !m_cams[m_camIndex].usb},
                              {QStringLiteral("home"), true},
                              {QStringLiteral("recall"), true},
                              {QStringLiteral("store"), true}}},
                {QStringLiteral("tally"),
                 QJsonArray {QStringLiteral("program"), QStringLiteral("preview"), QString(), QString(), QString(),
                             QString(), QString(), QString()}}});
        });
        w->setHandler(QStringLiteral("/cam/connect"), this, [this](HttpResponse* r, int camNum) {
            log("connectCam", {camNum});
            // The number counts from 0, so camera 1 is 0. One out of range keeps the current
            // camera and is still answered as a success.
            if (camNum >= 0 && camNum < 8)
                m_camIndex = camNum;
            ok(r);
        });
        // Movement leaves no state behind; the test judges it by the five logged numbers.
        w->setHandler(QStringLiteral("/cam/control"), this, [this](HttpResponse* r, int m, int p, int t, int z, int f) {
            log("controlCam", {m, p, t, z, f});
            ok(r);
        });
        w->setHandler(QStringLiteral("/cam/stopControl"), this, [this](HttpResponse* r, int m) {
            log("stopControl", {m});
            ok(r);
        });
        w->setHandler(QStringLiteral("/cam/focusAuto"), this, [this](HttpResponse* r, bool on) {
            log("focusAuto", {on});
            // One flag serves all the cameras and survives a change of camera, though the reply
            // shows it only while one is connected.
            m_focusAuto = on;
            ok(r);
        });
        w->setHandler(QStringLiteral("/cam/setPreset"), this,
                      [this](HttpResponse* r, QString name, int num, bool upload) {
                          log("setPreset", {name, num, upload});
                          // As the program: nothing stored without a camera, and said so.
                          if (m_camIndex < 0) {
                              HttpServerWrapper::completeHttpServerRespFAIL(QStringLiteral("No camera connected"), r);
                              return;
                          }
                          // A number outside 1 to 9 stores nothing and is still answered as a
                          // success.
                          if (num >= 1 && num <= 9) {
                              // Creates the camera's entry when this is its first preset. The name
                              // is in place before the picture and its flag, so a page woken by
                              // the flag finds both.
                              m_presets[m_cams[m_camIndex].id][num] = name;
                              storeSnapshot(num);
                          }
                          ok(r);
                      });
        w->setHandler(QStringLiteral("/cam/recallPreset"), this, [this](HttpResponse* r, int num, int speed) {
            log("recallPreset", {num, speed});
            ok(r);
        });
        w->setHandler(QStringLiteral("/cam/checkImg"), this, [this](HttpResponse* r) {
            log("checkImageDownloaded", {});
            // The flag is copied and then cleared, so it is reported once. Two presets stored
            // between two polls give a single true.
            const bool downloaded = m_downloaded;
            m_downloaded = false;
            ok(r, {{QStringLiteral("downloaded"), downloaded}});
        });

        // Input volumes go out as text and the master volume as a number.
        w->setHandler(QStringLiteral("/vmix/status"), this, [this](HttpResponse* r) {
            log("getVMixStatus", {});
            QJsonArray inputs;
            for (const Input& in : qAsConst(m_inputs))
                inputs.append(QJsonObject {{QStringLiteral("inputName"), in.name},
                                           {QStringLiteral("inputKey"), in.key},
                                           {QStringLiteral("inputVolume"), in.volume},
                                           {QStringLiteral("inputVolumeMuted"), in.muted}});
            ok(r,
               {{QStringLiteral("inputs"), inputs},
                {QStringLiteral("isRecording"), m_vmixRecording},
                {QStringLiteral("isStreaming"), m_vmixStreaming},
                {QStringLiteral("isPlayListOn"), m_playList},
                {QStringLiteral("masterVolume"), m_masterVolume},
                {QStringLiteral("masterVolumeMuted"), m_masterMuted}});
        });
        w->setHandler(QStringLiteral("/vmix/settings"), this, [this](HttpResponse* r) {
            log("getVMixSettings", {});
            ok(r,
               {{QStringLiteral("vmixIp"), m_vmixIp},
                {QStringLiteral("vmixId"), m_vmixId},
                {QStringLiteral("vmixPort"), m_vmixPort}});
        });
        w->setHandler(QStringLiteral("/vmix/saveReconnect"), this,
                      [this](HttpResponse* r, QString ip, int port, QString id, QString pwd) {
                          // The password appears in the log line only; it is not kept, and the
                          // settings reply has no field for it.
                          log("vmixSaveReconnect", {ip, port, id, pwd});
                          m_vmixIp = ip;
                          m_vmixPort = port;
                          m_vmixId = id;
                          ok(r);
                      });
        // The volume is logged but not stored, so the status keeps reporting the starting value.
        // The master volume below works the same way.
        w->setHandler(QStringLiteral("/vmix/sourceVolume"), this, [this](HttpResponse* r, QString key, double v) {
            log("setVMixSourceVolume", {key, v});
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/sourceMuted"), this, [this](HttpResponse* r, QString key) {
            log("setVMixSourceMuted", {key});
            // Flips the input with this key. An unknown key changes nothing and is still answered
            // as a success.
            for (Input& in : m_inputs) {
                if (in.key == key)
                    in.muted = !in.muted;
            }
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/masterVolume"), this, [this](HttpResponse* r, double v) {
            log("setVMixMasterVolume", {v});
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/masterMuted"), this, [this](HttpResponse* r) {
            log("setVMixMasterMuted", {});
            m_masterMuted = !m_masterMuted;
            ok(r);
        });
        // The call carries no target state, so each one flips the flag and the page learns the
        // result from the next status. Recording and the play list work alike.
        w->setHandler(QStringLiteral("/vmix/toggleStreaming"), this, [this](HttpResponse* r) {
            log("vmixToggleStreaming", {});
            m_vmixStreaming = !m_vmixStreaming;
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/toggleRecording"), this, [this](HttpResponse* r) {
            log("vmixToggleRecording", {});
            m_vmixRecording = !m_vmixRecording;
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/togglePlayList"), this, [this](HttpResponse* r) {
            log("vmixTogglePlayList", {});
            m_playList = !m_playList;
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/transition"), this, [this](HttpResponse* r, int t) {
            log("vmixApplyTransition", {t});
            ok(r);
        });
        w->setHandler(QStringLiteral("/vmix/setPreview"), this, [this](HttpResponse* r, QString key) {
            log("vmixSetPreview", {key});
            ok(r);
        });

        // The list of transitions is fixed; the mute flags, the two running flags and the current
        // transition follow the calls below.
        w->setHandler(QStringLiteral("/obs/status"), this, [this](HttpResponse* r) {
            log("getObsStatus", {});
            QJsonArray sources;
            for (const Source& s : qAsConst(m_sources))
                sources.append(QJsonObject {{QStringLiteral("name"), s.name},
                                            {QStringLiteral("volume"), s.volume},
                                            {QStringLiteral("muted"), s.muted}});
            ok(r,
               {{QStringLiteral("isStreaming"), m_obsStreaming},
                {QStringLiteral("isRecording"), m_obsRecording},
                {QStringLiteral("sources"), sources},
                {QStringLiteral("transitions"), QJsonArray::fromStringList(m_transitions)},
                {QStringLiteral("currentTransition"), m_currentTransition}});
        });
        w->setHandler(QStringLiteral("/obs/settings"), this, [this](HttpResponse* r) {
            log("getObsSettings", {});
            ok(r, {{QStringLiteral("obsIp"), m_obsIp}, {QStringLiteral("obsPort"), m_obsPort}});
        });
        // As with vMix, the password is logged and not kept.
        w->setHandler(QStringLiteral("/obs/saveReconnect"), this,
                      [this](HttpResponse* r, QString ip, int port, QString pwd) {
                          log("obsSaveReconnect", {ip, port, pwd});
                          m_obsIp = ip;
                          m_obsPort = port;
                          ok(r);
                      });
        // Logged only; the status goes on reporting the starting volume.
        w->setHandler(QStringLiteral("/obs/sourceVolume"), this, [this](HttpResponse* r, QString name, double v) {
            log("setObsSourceVolume", {name, v});
            ok(r);
        });
        w->setHandler(QStringLiteral("/obs/sourceMuted"), this, [this](HttpResponse* r, QString name) {
            log("setObsSourceMuted", {name});
            // Sources have no key here and are found by name, so two of the same name would flip
            // together.
            for (Source& s : m_sources) {
                if (s.name == name)
                    s.muted = !s.muted;
            }
            ok(r);
        });
        w->setHandler(QStringLiteral("/obs/toggleStreaming"), this, [this](HttpResponse* r) {
            log("obsToggleStreaming", {});
            m_obsStreaming = !m_obsStreaming;
            ok(r);
        });
        w->setHandler(QStringLiteral("/obs/toggleRecording"), this, [this](HttpResponse* r) {
            log("obsToggleRecording", {});
            m_obsRecording = !m_obsRecording;
            ok(r);
        });
        w->setHandler(QStringLiteral("/obs/transition"), this, [this](HttpResponse* r, QString t) {
            log("obsSetTransition", {t});
            // Taken as sent, without a look at the list of transitions.
            m_currentTransition = t;
            ok(r);
        });
    }

    // Not owned. It is declared before this object in main and so outlives it.
    HttpServerWrapper* m_web;
    QElapsedTimer m_clock;
    QVector<Camera> m_cams;
    // -1 while no camera is connected, otherwise an index from 0 to 7 into m_cams.
    int m_camIndex = -1;
    bool m_focusAuto = false;
    bool m_downloaded = false;
    // Camera id, then preset number from 1 to 9, then name. Saving the camera settings does not
    // clear it, so a camera whose id returns in the new list has its names again.
    QHash<QString, QHash<int, QString>> m_presets;
    QVector<Input> m_inputs;
    bool m_vmixStreaming = false;
    bool m_vmixRecording = false;
    bool m_playList = false;
    double m_masterVolume = 31.640625; // slider position 75
    bool m_masterMuted = false;
    QString m_vmixIp = QStringLiteral("127.0.0.5");
    QString m_vmixId = QStringLiteral("operator");
    int m_vmixPort = 8088;
    QVector<Source> m_sources;
    QStringList m_transitions;
    // One of the names in m_transitions at the start.
    QString m_currentTransition = QStringLiteral("Fade");
    bool m_obsStreaming = false;
    bool m_obsRecording = false;
    QString m_obsIp = QStringLiteral("127.0.0.6");
    int m_obsPort = 4444;
};

} // namespace

int main(int argc, char* argv[])
{
    // Declared first, so it is destroyed last, after the application and the settings.
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    if (!env.isValid())
        return 1;
    AppSettings settings;
    // The light theme is stored first, so a dark page proves a theme switch was remembered.
    settings.setUseDarkTheme(app.arguments().contains(QStringLiteral("--dark")));
    // What an installation that turned the key off gets: the measure of what the key stops.
    settings.setWebKeyRequired(!app.arguments().contains(QStringLiteral("--key-not-required")));
    HttpServerWrapper web(&settings);
    // The real route table with its parameter rules; the stand-ins only replace the handlers.
    CameraApi cameraApi(nullptr, &settings);
    cameraApi.connectTo(&web);
    SwitcherApi switcherApi(nullptr, nullptr, &settings);
    switcherApi.connectTo(&web);
    FakeHandlers handlers(&web);
    // Port 0 lets the system choose a free one, so several runs can go side by side; the chosen
    // port is read back for the line below.
    if (!web.turnOnServer(QStringLiteral("127.0.0.1"), 0)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // The test needs this line to know the address. It is printed once the server listens, ahead
    // of any API line written from the event loop.
    std::printf("LISTENING %u\n", unsigned(web.serverPort()));
    std::fflush(stdout);
    // Ends when the test closes its end of our standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Input that does arrive is read and dropped; a result of 0 marks its end.
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
