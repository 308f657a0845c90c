#include "preview/vlcpreviewplayer.h"

#include "base/logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <vlc/vlc.h>

namespace {
const libvlc_event_type_t WatchedEvents[]
    = {libvlc_MediaPlayerVout, libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerEndReached};
}

VlcPreviewPlayer::VlcPreviewPlayer(QObject* parent)
    : PreviewPlayer(parent)
    , m_openTimer(new QTimer(this))
{
    m_openTimer->setSingleShot(true);
    m_openTimer->setInterval(OpenTimeoutMs);
    connect(m_openTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("no picture in time")); });
}

VlcPreviewPlayer::~VlcPreviewPlayer()
{
    stop();
    if (m_instance)
        libvlc_release(m_instance);
}

libvlc_instance_t* VlcPreviewPlayer::instance()
{
    if (!m_instanceTried) {
        m_instanceTried = true;
        m_instance = libvlc_new(0, nullptr);
        if (!m_instance)
            qCWarning(lcPreview) << "libvlc could not be initialised";
    }
    return m_instance;
}

bool VlcPreviewPlayer::canOpenRtsp()
{
    QStringList dirs = qEnvironmentVariable("VLC_PLUGIN_PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
#ifdef CAMVELA_VLC_PLUGINS_DIR
    dirs << QStringLiteral(CAMVELA_VLC_PLUGINS_DIR);
#endif
    for (const QString& dir : qAsConst(dirs)) {
        // The RTSP client of libvlc is the live555 access module, in a folder of its own.
        for (const QString& sub : {QStringLiteral("access"), QString()}) {
            const QDir d(sub.isEmpty() ? dir : dir + QLatin1Char('/') + sub);
            if (!d.entryList({QStringLiteral("liblive555_plugin.*"), QStringLiteral("live555_plugin.*")}, QDir::Files)
                     .isEmpty())
                return true;
        }
    }
    return false;
}

void VlcPreviewPlayer::onVlcEvent(const libvlc_event_t* event, void* data)
{
    // Called on a libvlc thread: hand over to the player's own thread.
    auto* self = static_cast<VlcPreviewPlayer*>(data);
    const int type = event->type;
    const int generation = self->m_generation;
    QMetaObject::invokeMethod(
        self,
        [self, type, generation] {
            if (generation != self->m_generation || !self->m_main)
                return;
            if (type == libvlc_MediaPlayerVout) {
                unsigned width = 0, height = 0;
                if (!self->m_framed && libvlc_video_get_size(self->m_main, 0, &width, &height) == 0 && width > 0) {
                    self->m_framed = true;
                    self->m_openTimer->stop();
                    emit self->firstFrame();
                }
            } else if (type == libvlc_MediaPlayerEncounteredError) {
                self->fail(QStringLiteral("libvlc reported an error"));
            } else if (type == libvlc_MediaPlayerEndReached) {
                self->fail(QStringLiteral("the stream ended"));
            }
        },
        Qt::QueuedConnection);
}

void VlcPreviewPlayer::attachEvents(libvlc_media_player_t* player)
{
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    for (libvlc_event_type_t type : WatchedEvents)
        libvlc_event_attach(events, type, &VlcPreviewPlayer::onVlcEvent, this);
}

void VlcPreviewPlayer::detachEvents(libvlc_media_player_t* player)
{
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    for (libvlc_event_type_t type : WatchedEvents)
        libvlc_event_detach(events, type, &VlcPreviewPlayer::onVlcEvent, this);
}

bool VlcPreviewPlayer::start(const PreviewSource& source, QWidget* mainView, QWidget* pipView)
{
    if (!instance() || m_main)
        return false;
    libvlc_media_t* media = libvlc_media_new_location(m_instance, source.location.toLocal8Bit().constData());
    if (!media)
        return false;
    for (const QString& option : source.options)
        libvlc_media_add_option(media, option.toLocal8Bit().constData());
    m_main = libvlc_media_player_new_from_media(media);
    m_pip = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    ++m_generation;
    m_framed = false;
    if (!m_main) {
        stop();
        return false;
    }
    attachEvents(m_main);
    if (!startOne(m_main, mainView)) {
        stop();
        return false;
    }
    // The small picture is a convenience: its failure leaves the main one playing.
    if (m_pip && !startOne(m_pip, pipView))
        qCWarning(lcPreview) << "picture-in-picture player did not start";
    m_openTimer->start();
    return true;
}

bool VlcPreviewPlayer::startOne(libvlc_media_player_t* player, QWidget* view)
{
    if (libvlc_media_player_is_playing(player))
        return true;
    libvlc_audio_set_volume(player, 0);
    const WId id = view->winId();
#if defined(Q_OS_MACOS)
    libvlc_media_player_set_nsobject(player, reinterpret_cast<void*>(id));
#elif defined(Q_OS_WIN)
    libvlc_media_player_set_hwnd(player, reinterpret_cast<void*>(id));
#else
    libvlc_media_player_set_xwindow(player, static_cast<uint32_t>(id));
#endif
    return libvlc_media_player_play(player) != -1;
}

void VlcPreviewPlayer::stop()
{
    ++m_generation;
    m_openTimer->stop();
    m_framed = false;
    if (m_main) {
        libvlc_media_player_stop(m_main);
        detachEvents(m_main);
        libvlc_media_player_release(m_main);
        m_main = nullptr;
    }
    if (m_pip) {
        libvlc_media_player_stop(m_pip);
        libvlc_media_player_release(m_pip);
        m_pip = nullptr;
    }
}

bool VlcPreviewPlayer::isPlaying() const { return m_main && m_framed; }

bool VlcPreviewPlayer::takeSnapshot(const QString& path)
{
    if (!m_main)
        return false;
    // Width and height 0: the video's own size.
    return libvlc_video_take_snapshot(m_main, 0, path.toLocal8Bit().constData(), 0, 0) == 0;
}

void VlcPreviewPlayer::fail(const QString& reason)
{
    if (!m_main)
        return;
    qCWarning(lcPreview) << "libvlc stream failed:" << reason;
    stop();
    emit failed(reason);
}
