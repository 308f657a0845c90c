// The OBS and vMix fakes as one program for the browser tests against the real application:
// prints "OBS <port>" and "VMIX <port>" once both listen, then one line per request they get
// ("OBS <json>", "VMIXCALL <target>"), and ends when its standard input closes.
// The vMix fake follows its control calls, so the page sees the state they set.
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/fakevmixserver.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTextStream>
#include <QUrlQuery>

#include <unistd.h>

namespace {
// Used as an input title, a source name and a transition name. A page that inserts it as markup
// instead of text makes an img element whose load fails, and its onerror then raises an alert the
// browser test can notice.
const QString Hostile = QStringLiteral("<img src=x onerror=alert(1)>");

struct VMixInput
{
    QString key;
    QString title;
    QString volume; // empty: an input without audio
    bool muted;
};

// These fields are the whole vMix state. document() only reads them and apply() only changes them,
// so the XML has to be built again after each call for a client to see the change.
struct VMixState
{
    QList<VMixInput> inputs {{QStringLiteral("key-a"), QStringLiteral("Cam A"), QStringLiteral("100"), false},
                             {QStringLiteral("key-b"), QStringLiteral("Slides"), QString(), false},
                             {QStringLiteral("key-c"), Hostile, QStringLiteral("6.25"), true}};
    double masterVolume = 31.640625;
    bool masterMuted = false;
    bool streaming = false;
    bool recording = false;
    bool playList = false;

    QByteArray document() const
    {
        const auto flag = [](bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); };
        // The fields are joined into one XML text by hand, so whatever is free text must be
        // escaped on its way in.
        QString xml = QStringLiteral("<vmix><version>24.0.0.22</version><edition>Pro</edition><inputs>");
        int number = 1;
        for (const VMixInput& input : inputs) {
            // The number is the input's place in the list, counted from 1. Escaping turns the
            // third title into "&lt;img src=x ...", which keeps the document well formed and still
            // reads back as the original title.
            xml += QStringLiteral("<input key=\"%1\" number=\"%2\" type=\"Capture\" title=\"%3\"")
                       .arg(input.key.toHtmlEscaped())
                       .arg(number++)
                       .arg(input.title.toHtmlEscaped());
            // An input without audio gets neither attribute, whatever its muted field says.
            if (!input.volume.isEmpty())
                xml += QStringLiteral(" volume=\"%1\" muted=\"%2\"").arg(input.volume, flag(input.muted));
            xml += QStringLiteral(">%1</input>").arg(input.title.toHtmlEscaped());
        }
        xml += QStringLiteral("</inputs><recording>%1</recording><streaming>%2</streaming><playList>%3</playList>")
                   .arg(flag(recording), flag(streaming), flag(playList));
        // Ten significant digits keep 31.640625 whole; the default of six would send 31.6406.
        xml += QStringLiteral("<audio><master volume=\"%1\" muted=\"%2\" /></audio></vmix>")
                   .arg(QString::number(masterVolume, 'g', 10), flag(masterMuted));
        return xml.toUtf8();
    }

    // Takes the raw request target. "/api/?function=Audio&input=key-a" flips the muted field of
    // the first input. A function not listed here, or an input function with an unknown key,
    // changes nothing.
    void apply(const QByteArray& target)
    {
        // Without a "?" indexOf gives -1, so mid starts at 0 and the whole target is parsed as the
        // query.
        const QUrlQuery query(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
        const QString function = query.queryItemValue(QStringLiteral("function"), QUrl::FullyDecoded);
        const QString key = query.queryItemValue(QStringLiteral("input"), QUrl::FullyDecoded);
        const QString value = query.queryItemValue(QStringLiteral("value"), QUrl::FullyDecoded);
        // Points into the list, so it holds only as long as the list itself is not changed. It
        // stays null when no key matches.
        VMixInput* input = nullptr;
        for (VMixInput& candidate : inputs) {
            if (candidate.key == key)
                input = &candidate;
        }
        // The volume is kept as the text that was sent, so an empty value turns the input into one
        // without audio. The master volume is parsed, and text that is no number becomes 0.
        if (function == QLatin1String("SetVolume") && input)
            input->volume = value;
        else if (function == QLatin1String("Audio") && input)
            input->muted = !input->muted;
        else if (function == QLatin1String("SetMasterVolume"))
            masterVolume = value.toDouble();
        else if (function == QLatin1String("MasterAudio"))
            masterMuted = !masterMuted;
        else if (function == QLatin1String("StartStopStreaming"))
            streaming = !streaming;
        else if (function == QLatin1String("StartStopRecording"))
            recording = !recording;
        else if (function == QLatin1String("StartPlayList"))
            playList = true;
        else if (function == QLatin1String("StopPlayList"))
            playList = false;
    }
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Output to a pipe is buffered, so each line is flushed for the test that waits for it.
    const auto print = [&out](const QString& line) {
        out << line << '\n';
        out.flush();
    };

    FakeObsServer obs(5, QString());
    obs.sources = {{QStringLiteral("Desktop Audio"), -20.0, false, true}, {Hostile, 0.0, true, true}};
    obs.transitions = QStringList {QStringLiteral("Cut"), QStringLiteral("Fade"), Hostile};
    obs.currentTransition = QStringLiteral("Fade");
    QObject::connect(&obs, &FakeObsServer::messageReceived, &app, [&print](const QJsonObject& message) {
        print(QStringLiteral("OBS ") + QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    });

    FakeVMixServer vmix;
    VMixState state;
    // Set before the server listens, so the first status request already gets a full document.
    vmix.status = state.document();
    // The new status is in place before the line is printed: a test that has read the VMIXCALL
    // line can rely on the next status showing its effect.
    QObject::connect(&vmix, &FakeVMixServer::requestReceived, &app, [&](const QByteArray& target) {
        // "/api/?" is six characters long, so a bare status request is neither applied nor
        // printed.
        if (target.startsWith("/api/?") && target.size() > 6) {
            state.apply(target);
            vmix.status = state.document();
            print(QStringLiteral("VMIXCALL ") + QString::fromUtf8(target));
        }
    });

    // Both ports are needed before either is printed, and a port of 0 counts as a failure.
    const quint16 obsPort = obs.listen();
    const quint16 vmixPort = vmix.listen();
    if (!obsPort || !vmixPort) {
        QTextStream(stderr) << "camvela-switcher-fakes: cannot listen on loopback\n";
        return 1;
    }
    print(QStringLiteral("OBS %1").arg(obsPort));
    print(QStringLiteral("VMIX %1").arg(vmixPort));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Reading takes the waiting bytes away, otherwise the notifier would fire again at once. The
    // read returns 0 at the end of input and a negative number on an error, and either ends the
    // program.
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
