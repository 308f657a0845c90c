#pragma once

#include "tools/camsim/simhttprequestparser.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class SimCameraModel;

// The ONVIF side of the simulated camera, without sockets: an HTTP request in, the HTTP response
// out, acting on the same camera model as VISCA. Time comes in as the model's milliseconds plus
// the wall clock for the camera's own (offset) time. Moves end by themselves at their Timeout:
// the owner calls expire() now and then.
class SimOnvifHandler
{
public:
    struct Options
    {
        QString user; // empty: nothing is signed
        QString password;
        // The camera's clock minus the real one.
        qint64 clockOffsetSeconds = 0;
        // GetProfiles lists a profile without PTZ first.
        bool firstProfileWithoutPtz = false;
        // Stop is answered with a fault (the camera must then be stopped with a zero-speed move).
        bool refuseStop = false;
        // HTTP Digest ("MD5" or "SHA-256") asked of every request beside the signature; empty: none.
        QString digestAlgorithm;
        // The host the camera names in its service addresses and URIs; the listening address when empty.
        QString advertisedHost;
        QString deviceName = QStringLiteral("CAMSIM-ONVIF");
        QString serialNumber = QStringLiteral("SIM0001");
    };

    struct Ports
    {
        quint16 onvif = 0;
        quint16 http = 0;
        quint16 rtsp = 0;
    };

    SimOnvifHandler(SimCameraModel* model, const Options& options);

    void setPorts(const QString& host, const Ports& ports);
    const Options& options() const { return m_options; }
    Options& options() { return m_options; }

    // The full HTTP response to one request.
    QByteArray handle(const SimHttpRequest& request, qint64 nowMs, qint64 wallMs);
    // Stops the moves whose Timeout has run out; returns true when one was stopped.
    bool expire(qint64 nowMs);
    // The answer to a WS-Discovery probe, empty when it is no probe for a video transmitter.
    QByteArray probeMatch(const QByteArray& probe) const;

    // Operation names received, in order (GetStatus included), and those refused for the signature.
    QStringList received() const { return m_received; }
    int refusedCount() const { return m_refused; }
    // Preset tokens the camera holds.
    QStringList presetTokens() const { return m_presetOrder; }

private:
    struct Element
    {
        QString ns;
        QString name;
        QHash<QString, QString> attributes;
        QString text;
        int depth = 0;
    };

    QByteArray dispatch(const QString& op, const QList<Element>& body, qint64 nowMs, qint64 wallMs, int* status);
    bool signatureValid(const QList<Element>& all, qint64 wallMs) const;
    bool digestValid(const SimHttpRequest& request) const;
    QString serviceUrl() const;

    SimCameraModel* m_model;
    Options m_options;
    QString m_host;
    Ports m_ports;
    QStringList m_received;
    int m_refused = 0;
    QHash<QString, int> m_presets; // token → the model's preset number
    QStringList m_presetOrder;
    int m_nextPreset = 1;
    qint64 m_panTiltUntil = -1;
    qint64 m_zoomUntil = -1;
    QByteArray m_digestNonce;
};
