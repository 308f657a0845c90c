#pragma once

#include "switcher/obssession.h"

#include <QJsonObject>

// obs-websocket protocol 4: requests carry a "message-id" fixed per request type, and answers are
// routed by the number they echo.
class ObsV4Session : public ObsSession
{
public:
    enum MessageId {
        GetAuthRequiredId = 0,
        AuthenticateId = 1,
        GetSourcesListId = 2,
        GetVolumeId = 3,
        GetStreamingStatusId = 4,
        ToggleMuteId = 5,
        SetVolumeId = 6,
        StartStopStreamingId = 7,
        StartStopRecordingId = 8,
        GetTransitionListId = 9,
        SetCurrentTransitionId = 10,
        GetCurrentSceneId = 11,
        GetPreviewSceneId = 12,
        GetStudioModeStatusId = 13,
        GetSceneListId = 14,
    };

    ObsV4Session(ObsState& state, const QString& password);

    int protocolVersion() const override { return 4; }
    // Protocol 4 answers requests before a login too; only an accepted login makes it usable.
    bool isEstablished() const override { return m_established; }

    // The first request of a connection.
    ObsMessages start();
    ObsMessages authenticate(const QString& challenge, const QString& salt);

    ObsMessages receive(const QString& text) override;
    ObsMessages requestTally() override;
    ObsMessages requestSources() override;
    ObsMessages requestTransitions() override;
    ObsMessages requestStreamingStatus() override;
    ObsMessages requestVolume(const QString& source) override;
    ObsMessages toggleMute(const QString& source) override;
    ObsMessages setVolume(double decibels, const QString& source) override;
    ObsMessages toggleStreaming() override;
    ObsMessages toggleRecording() override;
    ObsMessages setCurrentTransition(const QString& name) override;

    static ObsOutgoing request(MessageId id, const QString& type, const QJsonObject& fields = {});

private:
    ObsMessages handleEvent(const QJsonObject& event);
    // A scene as protocol 4 sends it: "name" (or "scene-name" in events) and "sources".
    void takeScene(const QString& name, const QJsonValue& sources);

    QString m_password;
    bool m_established = false;
};
