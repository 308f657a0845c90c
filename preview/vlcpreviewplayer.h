#pragma once

#include "preview/previewplayer.h"

#include <atomic>

struct libvlc_instance_t;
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
    void fail(const QString& reason);
    // Loading libvlc scans its plugins, which takes long: done on first use, not with the window.
    libvlc_instance_t* instance();

    libvlc_instance_t* m_instance = nullptr;
    bool m_instanceTried = false;
    libvlc_media_player_t* m_main = nullptr;
    libvlc_media_player_t* m_pip = nullptr;
    QTimer* m_openTimer;
    bool m_framed = false;
    // Guards event callbacks queued by libvlc's threads against a player stopped meanwhile.
    std::atomic<int> m_generation {0};
};
