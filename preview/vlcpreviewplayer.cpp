#include "preview/vlcpreviewplayer.h"

#include "base/logcategories.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <vlc/vlc.h>

namespace {
const libvlc_event_type_t WatchedEvents[] = {libvlc_MediaPlayerVout, libvlc_MediaPlayerEncounteredError,
                                             libvlc_MediaPlayerEndReached, libvlc_MediaPlayerSnapshotTaken};
// libvlc raises no event for a picture shown; its count is read this often until the first one.
constexpr int ShownPollMs = 50;

libvlc_media_t* newMedia(libvlc_instance_t* instance, const PreviewSource& source)
{
    libvlc_media_t* media = libvlc_media_new_location(instance, source.location.toLocal8Bit().constData());
    if (media) {
        for (const QString& option : VlcPreviewPlayer::mediaOptions(source))
            libvlc_media_add_option(media, option.toLocal8Bit().constData());
    }
    return media;
}
} // namespace

QStringList VlcPreviewPlayer::mediaOptions(const PreviewSource& source)
{
    QStringList options = source.options;
    // Options of libvlc's RTSP client rather than part of the location, which is logged.
    if (!source.user.isEmpty()) {
        options << QStringLiteral(":rtsp-user=") + source.user;
        options << QStringLiteral(":rtsp-pwd=") + source.password;
    }
    return options;
}

VlcPreviewPlayer::VlcPreviewPlayer(QObject* parent)
    : PreviewPlayer(parent)
    , m_openTimer(new QTimer(this))
    , m_shownPoll(new QTimer(this))
{
    m_openTimer->setSingleShot(true);
    m_openTimer->setInterval(OpenTimeoutMs);
    connect(m_openTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("no picture in time")); });
    m_shownPoll->setInterval(ShownPollMs);
    connect(m_shownPoll, &QTimer::timeout, this, &VlcPreviewPlayer::checkShown);
}

VlcPreviewPlayer::~VlcPreviewPlayer()
{
    stop();
    if (m_instance)
        libvlc_release(m_instance);
}

void VlcPreviewPlayer::setOpenTimeoutMs(int ms) { m_openTimer->setInterval(qMax(1, ms)); }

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
    if (type == libvlc_MediaPlayerSnapshotTaken) {
        // Sent from inside libvlc_video_take_snapshot, so takeSnapshot sees it before that returns.
        ++self->m_snapshotsWritten;
        return;
    }
    const int generation = self->m_generation;
    QMetaObject::invokeMethod(
        self,
        [self, type, generation] {
            if (generation != self->m_generation || !self->m_main)
                return;
            if (type == libvlc_MediaPlayerVout) {
                unsigned width = 0, height = 0;
                if (!self->m_framed && libvlc_video_get_size(self->m_main, 0, &width, &height) == 0 && width > 0) {
                    self->m_shownPoll->start();
                    self->checkShown();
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
    // A media each: libvlc keeps the pictures-shown count per media, and only the main picture's counts.
    m_mainMedia = newMedia(m_instance, source);
    if (!m_mainMedia)
        return false;
    m_main = libvlc_media_player_new_from_media(m_mainMedia);
    if (libvlc_media_t* pipMedia = newMedia(m_instance, source)) {
        m_pip = libvlc_media_player_new_from_media(pipMedia);
        libvlc_media_release(pipMedia);
    }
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
    m_shownPoll->stop();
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
    if (m_mainMedia) {
        libvlc_media_release(m_mainMedia);
        m_mainMedia = nullptr;
    }
}

void VlcPreviewPlayer::checkShown()
{
    if (m_framed || !m_main)
        return;
    // The video output comes first and its first picture later (much later on a loaded machine); a
    // snapshot asked for in between waits for a picture and gives up. Without statistics, the output
    // has to do.
    libvlc_media_stats_t stats {};
    if (m_mainMedia && libvlc_media_get_stats(m_mainMedia, &stats) && stats.i_displayed_pictures <= 0)
        return;
    m_framed = true;
    m_shownPoll->stop();
    m_openTimer->stop();
    emit firstFrame();
}

bool VlcPreviewPlayer::isPlaying() const { return m_main && m_framed; }

bool VlcPreviewPlayer::takeSnapshot(const QString& path)
{
    if (!isPlaying())
        return false;
    const int written = m_snapshotsWritten;
    // Width and height 0: the video's own size. libvlc answers 0 also when no picture came in its
    // own wait or the file could not be written; only its snapshot event says the file is there.
    const bool asked = libvlc_video_take_snapshot(m_main, 0, path.toLocal8Bit().constData(), 0, 0) == 0;
    return asked && m_snapshotsWritten != written;
}

void VlcPreviewPlayer::fail(const QString& reason)
{
    if (!m_main)
        return;
    qCWarning(lcPreview) << "libvlc stream failed:" << reason;
    stop();
    emit failed(reason);
}
