#pragma once

#include <QByteArray>
#include <QString>

struct SimCameraState;
struct SimHttpRequest;

// Maps a request to the camera's answer: the snapshot, the device-configuration page, or an
// error. Returns whole responses (status line, headers, body); every one closes the connection.
class SimHttpResponder
{
public:
    void setDeviceName(const QString& name) { m_deviceName = name; }
    void setSerialNumber(const QString& serial) { m_serialNumber = serial; }
    void setAddressText(const QString& address) { m_addressText = address; }
    // 200 serves normally; any other status is what both pages answer.
    void setForcedStatus(int status) { m_forcedStatus = status; }

    QString deviceName() const { return m_deviceName; }
    QString serialNumber() const { return m_serialNumber; }
    int forcedStatus() const { return m_forcedStatus; }

    QByteArray respond(const SimHttpRequest& request, const SimCameraState& state) const;
    QByteArray deviceConfigurationPage() const;

    static QByteArray response(int status, const QByteArray& contentType, const QByteArray& body,
                               bool headOnly = false);
    static QByteArray errorResponse(int status, bool headOnly = false);

private:
    QString m_deviceName;
    QString m_serialNumber;
    QString m_addressText;
    int m_forcedStatus = 200;
};
