#pragma once

#include "camera/camerawrapper.h"

#include <QList>

// A camera that keeps every command it is sent, for rules of the control layer that need no socket.
// Its capabilities are chosen by the test; connecting succeeds at once unless told to fail.
// No Q_OBJECT: it adds no signals, and so needs no moc in every test that uses it.
class RecordingCamera : public CameraWrapper
{
public:
    explicit RecordingCamera(const QString& id = QString(), const QString& name = QString(),
                             CAMERATYPE type = IP_CAMERA, QObject* parent = nullptr)
        : CameraWrapper(type, id, name, name, parent)
    { }

    CameraCapabilities caps = CameraCapabilities::all();
    bool refuseConnection = false;
    QList<CameraCommand> sent;
    QList<int> snapshots;

    CameraCapabilities capabilities() const override { return caps; }
    void send(const CameraCommand& command) override { sent.append(command); }
    void downloadImage(int presetNum) override { snapshots.append(presetNum); }
    bool isLinkOpen() const override { return m_open; }
    void connectCamera() override
    {
        if (refuseConnection) {
            reportError(CameraError::Kind::Link, QStringLiteral("Connection refused"));
            return;
        }
        m_open = true;
        setResponding(true);
        emit clientConnected();
    }
    void disconnectCamera() override
    {
        if (!m_open)
            return;
        m_open = false;
        emit clientDisconnected();
        setResponding(false);
    }
    // What a camera does that learns what it can do from its link.
    void learn(const CameraCapabilities& learned)
    {
        caps = learned;
        emit capabilitiesChanged();
    }
    // The status poll's first complete cycle, as a camera reports it.
    void completeCycle()
    {
        emit clientReadOneCycle();
        emit clientStatusUpdated();
    }

private:
    bool m_open = false;
};
