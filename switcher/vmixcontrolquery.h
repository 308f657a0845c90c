#pragma once

#include <QString>
#include <QUrl>

// The transitions the web remote may apply, by the numbers it sends. The underlying type is fixed so
// that any number the remote sends, not only 0 to 6, is a valid value to pass on.
enum VMIX_TRANSITION : int {
    VMIX_QUICK_PLAY = 0,
    VMIX_CUT = 1,
    VMIX_TRANSITION1 = 2,
    VMIX_TRANSITION2 = 3,
    VMIX_TRANSITION3 = 4,
    VMIX_TRANSITION4 = 5,
    VMIX_FADE_TO_BLACK = 6,
};

// Addresses and control-call queries of vMix's web API. Values from callers (input keys or names,
// user id, password) are percent-encoded, so none of them can add a parameter or change the host.
class VMixControlQuery
{
public:
    struct Endpoint
    {
        QString address;
        int port = 0;
        QString userId;
        QString password;
    };

    // "http://user:password@address:port/api/?" as text; it carries the password, never log it.
    static QString apiPrefix(const Endpoint& endpoint);
    static QUrl statusUrl(const Endpoint& endpoint);
    static QUrl controlUrl(const Endpoint& endpoint, const QString& query);

    static QString setVolume(double volume, const QString& input);
    static QString audio(const QString& input);
    static QString setMasterVolume(int volume);
    static QString masterAudio();
    // An empty query for a number that is no transition.
    static QString transition(int transition);
    static QString previewInput(const QString& input);
    static QString startStopStreaming();
    static QString startStopRecording();
    static QString startPlayList();
    static QString stopPlayList();

private:
    static QString function(const QString& name);
    static QString encoded(const QString& value);
    static QUrl baseUrl(const Endpoint& endpoint, const QString& path);
};
