#pragma once

#include <QByteArray>
#include <QString>

struct SimCameraState;
struct SimHttpRequest;

// Maps a request to the camera's answer: the snapshot, the device-configuration page, or an
// error. Returns whole responses (status line, headers, body); every one closes the connection.
// With an account set, the snapshot asks for HTTP Digest (MD5, qop "auth") as cameras do.
class SimHttpResponder
{
public:
    SimHttpResponder();

    void setDeviceName(const QString& name) { m_deviceName = name; }
    void setSerialNumber(const QString& serial) { m_serialNumber = serial; }
    void setAddressText(const QString& address) { m_addressText = address; }
    // 200 serves normally; any other status is what both pages answer.
    void setForcedStatus(int status) { m_forcedStatus = status; }
    // An empty user serves the snapshot to anyone.
    void setSnapshotAccount(const QString& user, const QString& password);

    QString deviceName() const { return m_deviceName; }
    QString serialNumber() const { return m_serialNumber; }
    int forcedStatus() const { return m_forcedStatus; }
    // Snapshot requests answered 401 for a missing or wrong Authorization.
    int refusedCount() const { return m_refused; }

    QByteArray respond(const SimHttpRequest& request, const SimCameraState& state);
    QByteArray deviceConfigurationPage() const;

    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body, bool headOnly = false,
                               const QByteArray& extraHeaders = {});
    static QByteArray errorResponse(int status, bool headOnly = false);

private:
    QString m_deviceName;
    QString m_serialNumber;
    QString m_addressText;
    int m_forcedStatus = 200;
    QString m_user;
    QString m_password;
    QByteArray m_nonce;
    int m_refused = 0;
};
