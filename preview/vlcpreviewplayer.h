#pragma once

#include "preview/previewplayer.h"

#include <atomic>

struct libvlc_instance_t;
struct libvlc_media_t;
struct libvlc_media_player_t;
struct libvlc_event_t;
class QTimer;

// libvlc: two media players on one media, each bound to a widget's native window.
class VlcPreviewPlayer : public PreviewPlayer
{
    Q_OBJECT

public:
    explicit VlcPreviewPlayer(QObject* parent = nullptr);
    ~VlcPreviewPlayer() override;

    // Whether libvlc could be loaded at all.
    bool isAvailable() { return instance() != nullptr; }
    // Whether this libvlc has an access module for rtsp:// (Debian's has none).
    static bool canOpenRtsp();
    // The media options for a source: its own, then its account for libvlc's RTSP client.
    static QStringList mediaOptions(const PreviewSource& source);
    // How long a started stream may take to show its first picture before it counts as failed;
    // OpenTimeoutMs unless set.
    void setOpenTimeoutMs(int ms);

    QString name() const override { return QStringLiteral("libvlc"); }
    bool start(const PreviewSource& source, QWidget* mainView, QWidget* pipView) override;
    void stop() override;
    bool isPlaying() const override;
    bool takeSnapshot(const QString& path) override;

private:
    static void onVlcEvent(const libvlc_event_t* event, void* data);
    void attachEvents(libvlc_media_player_t* player);
    void detachEvents(libvlc_media_player_t* player);
    bool startOne(libvlc_media_player_t* player, QWidget* view);
    // Counts as playing once the main picture has been on screen, not merely when its output exists.
    void checkShown();
    void fail(const QString& reason);
    // Loading libvlc scans its plugins, which takes long: done on first use, not with the window.
    libvlc_instance_t* instance();

    libvlc_instance_t* m_instance = nullptr;
    bool m_instanceTried = false;
    libvlc_media_player_t* m_main = nullptr;
    libvlc_media_player_t* m_pip = nullptr;
    // The main player's own media, for its count of pictures shown.
    libvlc_media_t* m_mainMedia = nullptr;
    QTimer* m_openTimer;
    QTimer* m_shownPoll;
    bool m_framed = false;
    // Raised by libvlc on the calling thread once a snapshot file is written.
    std::atomic<int> m_snapshotsWritten {0};
    // Guards event callbacks queued by libvlc's threads against a player stopped meanwhile.
    std::atomic<int> m_generation {0};
};
