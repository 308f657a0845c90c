#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What the camera answered, read by namespace. Every reply carries either an error (not a SOAP
// envelope, or without the expected element), a fault, or its fields.
namespace OnvifReplies {

struct Fault
{
    QString code;
    // Subcode values, outermost first, as written (prefix:LocalName).
    QStringList subcodes;
    QString reason;
    // The camera refused the signature or the user.
    bool notAuthorized() const;
};

struct Outcome
{
    QString error;
    std::optional<Fault> fault;
    bool ok() const { return error.isEmpty() && !fault; }
    // For the log: the error, the fault's reason or subcode, or "OK".
    QString describe() const;
};

struct DateTime : Outcome
{
    QDateTime utc;
};

// Service addresses from GetCapabilities or GetServices.
struct Services : Outcome
{
    QString device;
    QString media;
    QString ptz;
    QString imaging;
};

struct DeviceInformation : Outcome
{
    QString manufacturer;
    QString model;
    QString firmware;
    QString serialNumber;
    QString hardwareId;
};

struct Profile
{
    QString token;
    QString name;
    QString videoSourceToken;
    // It has a PTZ configuration: the profile to drive with.
    bool ptz = false;
};

struct Profiles : Outcome
{
    QVector<Profile> profiles;
    // The token asked for when present, else the first profile with PTZ, else empty.
    QString choose(const QString& wanted) const;
};

struct Uri : Outcome
{
    QString uri;
};

struct Preset
{
    QString token;
    QString name;
};

struct Presets : Outcome
{
    QVector<Preset> presets;
};

struct PresetToken : Outcome
{
    QString token;
};

struct PtzStatus : Outcome
{
    std::optional<double> pan;
    std::optional<double> tilt;
    std::optional<double> zoom;
    // "IDLE", "MOVING", … when told.
    QString panTiltMove;
    QString zoomMove;
};

struct ImagingSettings : Outcome
{
    // The focus mode reported ("AUTO", "MANUAL"); empty when there is no focus.
    QString autoFocusMode;
};

struct MoveOptions : Outcome
{
    bool continuousFocus = false;
};

struct ProbeMatch
{
    QString endpoint;
    QStringList types;
    QStringList scopes;
    QStringList xaddrs;
    // From the onvif://www.onvif.org/name/ and /hardware/ scopes, percent-decoded.
    QString name;
    QString hardware;
};

struct ProbeMatches : Outcome
{
    QVector<ProbeMatch> matches;
};

// A reply of a request that answers nothing but success or a fault.
Outcome readEmpty(const QByteArray& xml, const QString& ns, const QString& responseName);
DateTime readSystemDateAndTime(const QByteArray& xml);
Services readCapabilities(const QByteArray& xml);
Services readServices(const QByteArray& xml);
DeviceInformation readDeviceInformation(const QByteArray& xml);
Profiles readProfiles(const QByteArray& xml);
Uri readMediaUri(const QByteArray& xml);
Presets readPresets(const QByteArray& xml);
PresetToken readSetPreset(const QByteArray& xml);
PtzStatus readStatus(const QByteArray& xml);
ImagingSettings readImagingSettings(const QByteArray& xml);
MoveOptions readMoveOptions(const QByteArray& xml);
ProbeMatches readProbeMatches(const QByteArray& xml);
// Any reply, for the fault alone (an HTTP error status with a SOAP body).
Outcome readFault(const QByteArray& xml);

} // namespace OnvifReplies
