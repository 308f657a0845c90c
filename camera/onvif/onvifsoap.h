#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// SOAP 1.2 requests to an ONVIF camera as bytes: the envelope with its WS-Security header and one
// body per operation the camera class uses. Socket-free; the time and nonce are handed in.
namespace OnvifSoap {

struct Credentials
{
    QString user;
    QString password;
    bool isEmpty() const { return user.isEmpty(); }
};

// Base64(SHA1(nonce + created + password)), the nonce as raw bytes.
QByteArray passwordDigest(const QByteArray& nonce, const QString& created, const QString& password);
// 2014-12-24T16:20:37.481Z
QString createdText(const QDateTime& utc);
// The request around the body; a UsernameToken header only when there is a user.
QByteArray envelope(const QByteArray& body, const Credentials& credentials = {}, const QDateTime& created = {},
                    const QByteArray& nonce = {});

// A velocity in the generic spaces, each axis in -1..1.
struct Velocity
{
    bool panTilt = false;
    double pan = 0;
    double tilt = 0;
    bool zoom = false;
    double zoomSpeed = 0;
};

QByteArray getSystemDateAndTime();
QByteArray getCapabilities();
QByteArray getServices();
QByteArray getDeviceInformation();
QByteArray getProfiles();
QByteArray getStreamUri(const QString& profile);
QByteArray getSnapshotUri(const QString& profile);
QByteArray getPresets(const QString& profile);
QByteArray getStatus(const QString& profile);
// timeoutMs: the camera stops by itself after this unless the move is renewed.
QByteArray continuousMove(const QString& profile, const Velocity& velocity, int timeoutMs);
QByteArray stop(const QString& profile, bool panTilt, bool zoom);
QByteArray gotoHomePosition(const QString& profile);
// presetToken empty: the camera makes a new preset and answers its token.
QByteArray setPreset(const QString& profile, const QString& presetToken, const QString& name);
// speed in 0..1 for pan/tilt and zoom alike; negative leaves the camera's default.
QByteArray gotoPreset(const QString& profile, const QString& presetToken, double speed);
QByteArray removePreset(const QString& profile, const QString& presetToken);
// Imaging service, by video source.
QByteArray getImagingSettings(const QString& videoSource);
QByteArray getMoveOptions(const QString& videoSource);
QByteArray focusMove(const QString& videoSource, double speed);
QByteArray focusStop(const QString& videoSource);
QByteArray setAutoFocus(const QString& videoSource, bool on);
// A WS-Discovery probe for network video transmitters.
QByteArray probe(const QString& messageId);

// The SOAP action of a body built above, for the content type's action parameter.
QByteArray actionOf(const QByteArray& body);

} // namespace OnvifSoap
