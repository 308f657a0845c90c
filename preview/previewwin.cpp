/*
 * Runs the preview window: it picks a player for the current camera's stream, shows the picture
 * with the preset map over it, and explains on the picture area why there is none. Starting goes
 * from the camera to a source, then to a player and the map; stopping and failing both end in
 * stopLiveStream. m_liveStreaming and m_player hold the state that most handlers check first. The
 * map is read from the settings per camera id, sized to the picture area and placed from its
 * centre. The window can float, finding itself a free place on the screen, or be snapped into
 * another one.
 */
#include "preview/previewwin.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "camera/visca/ipcamera.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "preview/absolutelayout.h"
#include "preview/ffmpegpreviewplayer.h"
#include "preview/mapwidgets.h"
#include "preview/vlcpreviewplayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* const OpenFailedText = "Can not open your live stream.";
// Used for the wording of a failure report when the stream's URL names no port.
constexpr int DefaultRtspPort = 554;
// Room for the window manager's frame around the window's own area.
constexpr QMargins FrameAllowance(8, 32, 8, 8);
// Room left between the preview and what it keeps clear of.
constexpr int PlacementGap = 8;
// A stored place counts only if this much of it is on a screen.
constexpr int MinVisibleEdge = 100;
constexpr Qt::WindowFlags DialogFlags
    = Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

#if defined(Q_OS_LINUX)
// A USB camera is known by its product name; V4L2 wants the device node that carries that name.
QString v4l2DeviceFor(const QString& productName)
{
    const QDir sys(QStringLiteral("/sys/class/video4linux"));
    // The first match in name order wins. If video0/name holds the product name, the result is
    // /dev/video0; case and surrounding white space do not matter.
    const QStringList nodes = sys.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System, QDir::Name);
    for (const QString& node : nodes) {
        QFile nameFile(sys.filePath(node + QStringLiteral("/name")));
        if (nameFile.open(QIODevice::ReadOnly)
            && QString::fromUtf8(nameFile.readAll()).trimmed().compare(productName.trimmed(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("/dev/") + node;
    }
    // An empty result leaves the source without a location, which startStream reports as a missing
    // stream address.
    return QString();
}
#endif
} // namespace

PreviewWin::PreviewWin(QWidget* parent, CameraHub* hub, AppSettings* settings)
    : QDialog(parent)
    , m_hub(hub)
    , m_settings(settings)
{
    // Has to come first: it creates the picture area, the message label and the buttons that the
    // rest of the constructor uses.
    buildForm();

    // The order of insertion fixes the indexes the widgets report when they move: video layer 0,
    // background layer 1, then the boxes from 2 on, and the picture-in-picture last. A widget
    // added in between would shift them all.
    m_layout = new AbsoluteLayout;
    m_videoLayer = new AbsBack(this, 1);
    m_layout->addWidget(m_videoLayer, QPoint(0, 0));
    m_backLayer = new AbsBack(this, 2);
    m_layout->addWidget(m_backLayer, QPoint(0, 0));
    for (int i = 1; i <= BoxCount; ++i) {
        auto* box = new BoundingBox(this, m_settings);
        m_boxes.append(box);
        box->setBoxNumber(i);
        connect(box, &BoundingBox::presetClicked, this, &PreviewWin::onPresetCalled);
        m_layout->addWidget(box, QPoint(0, 0));
    }
    m_pip = new PictureInPicture(this, m_settings);
    m_layout->addWidget(m_pip, QPoint(0, 0));
    // Setting the layout makes the picture area the parent of its widgets, so their positions
    // count from its top left corner.
    m_playerWrapper->setLayout(m_layout);

    hideBoundingBox();
    m_pip->hide();

    m_vlc = new VlcPreviewPlayer(this);
    m_ffmpeg = new FfmpegPreviewPlayer(this);
    // Both players share these handlers, so onPlayerFailed has to check which one is speaking.
    for (PreviewPlayer* player : {static_cast<PreviewPlayer*>(m_vlc), static_cast<PreviewPlayer*>(m_ffmpeg)}) {
        connect(player, &PreviewPlayer::failed, this, &PreviewWin::onPlayerFailed);
        // Once a picture came, a later failure is the stream's doing, not the click's.
        connect(player, &PreviewPlayer::firstFrame, this, [this] {
            m_startedByClick = false;
            if (m_liveStreaming)
                hidePictureMessage();
        });
    }
    if (rtspBackend() == Backend::Vlc && !m_vlc->isAvailable()) {
        // Nobody clicked: the window says it on its status line once it is listening.
        QTimer::singleShot(0, this, [this] { reportStreamProblem(tr("the video library is missing"), false); });
        QTimer::singleShot(0, this, &QWidget::close);
    }

    connect(m_startBtn, &QPushButton::clicked, this, &PreviewWin::onStartBtnClicked);
    connect(m_stopBtn, &QPushButton::clicked, this, &PreviewWin::onStopBtnClicked);
    // The radio buttons use clicked, which setChecked does not emit, so setHDStream can select a
    // stream without restarting it.
    connect(m_firstStream, &QRadioButton::clicked, this, &PreviewWin::onStreamChanged);
    connect(m_secondStream, &QRadioButton::clicked, this, &PreviewWin::onStreamChanged);
    // Unlike clicked, toggled also comes when code changes the box, so the window flags follow its
    // state either way.
    connect(m_snapBox, &QCheckBox::toggled, this, &PreviewWin::onSnapClicked);
    connect(m_homeBtn, &QPushButton::clicked, this, &PreviewWin::onHomeBtnClicked);
    connect(m_snapShotBtn, &QPushButton::clicked, this, &PreviewWin::onTakeSnapShotClicked);

    if (m_hub) {
        connect(m_hub, &CameraHub::selectionChanged, this, &PreviewWin::updateTitle);
        connect(m_hub, &CameraHub::camerasChanged, this, &PreviewWin::updateTitle);
    }
    // Quitting destroys the window without hiding it first, and the settings go before it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (isVisible())
            rememberGeometry();
    });
    updateTitle();
    showIdleMessage();
}

// Stops the player while the frames it draws into still exist, since child widgets are deleted
// after this body. No liveStreamingChanged is sent, unlike in stopLiveStream.
PreviewWin::~PreviewWin()
{
    if (m_liveStreaming && m_player)
        m_player->stop();
    m_liveStreaming = false;
}

void PreviewWin::buildForm()
{
    setObjectName(QStringLiteral("PreviewWin"));
    resize(DefaultSize);
    setMinimumSize(658, 409);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    top->addWidget(frame);
    top->addStretch();
    auto makeButton = [this, top](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        top->addWidget(b);
        return b;
    };
    m_snapShotBtn = makeButton("takeSnapShotBtn", tr("Take a snapshot"));
    m_startBtn = makeButton("startBtn", tr("Start"));
    m_stopBtn = makeButton("stopBtn", tr("Stop"));
    m_homeBtn = makeButton("homeBtn", tr("Home"));
    m_firstStream = new QRadioButton(tr("Stream1 (HD)"), this);
    m_firstStream->setObjectName(QStringLiteral("firstStream"));
    m_secondStream = new QRadioButton(tr("Stream2 (SD)"), this);
    m_secondStream->setObjectName(QStringLiteral("secondStream"));
    // The second stream is the default, so isSetHDStream() is false until somebody chooses
    // otherwise.
    m_secondStream->setChecked(true);
    top->addWidget(m_firstStream);
    top->addWidget(m_secondStream);
    top->addStretch();
    m_snapBox = new QCheckBox(tr("Snap"), this);
    m_snapBox->setObjectName(QStringLiteral("snapBox"));
    top->addWidget(m_snapBox);
    outer->addLayout(top);

    m_playerWrapper = new QWidget(this);
    m_playerWrapper->setObjectName(QStringLiteral("playerWrapper"));
    m_playerWrapper->setMinimumSize(640, 360);
    m_playerWrapper->setAttribute(Qt::WA_StyledBackground);
    m_playerWrapper->setStyleSheet(QStringLiteral("QWidget#playerWrapper{\nbackground : black;\n}"));
    outer->addWidget(m_playerWrapper, 1);

    // Over the whole picture area whenever it has no picture: says why instead of staying black.
    m_message = new QLabel(m_playerWrapper);
    m_message->setObjectName(QStringLiteral("streamMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The text contains camera names and player messages, which must not be read as markup.
    m_message->setTextFormat(Qt::PlainText);
    // The label is raised above the map, so clicks have to pass through it to reach the boxes.
    m_message->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_message->setStyleSheet(
        QStringLiteral("QLabel#streamMessage{color : white;background : black;padding : 24px;font-size : 15px;}"));
    m_message->hide();
    // The message label is in no layout; the event filter resizes it along with the picture area.
    m_playerWrapper->installEventFilter(this);
}

// The choice is made and logged on the first call and then kept for the life of the process, so
// later changes to the environment variable have no effect. "vlc" forces libvlc even if it cannot
// open RTSP, "ffmpeg" forces FFmpeg, and with anything else libvlc is taken if it has an RTSP
// client.
PreviewWin::Backend PreviewWin::rtspBackend()
{
    static const Backend chosen = [] {
        const QByteArray forced = qgetenv("CAMVELA_PREVIEW_BACKEND").toLower();
        Backend b = Backend::Ffmpeg;
        if (forced == "vlc")
            b = Backend::Vlc;
        else if (forced != "ffmpeg" && VlcPreviewPlayer::canOpenRtsp())
            b = Backend::Vlc;
        qCInfo(lcPreview) << "RTSP streams play through"
                          << (b == Backend::Vlc ? "libvlc" : "FFmpeg (this libvlc has no RTSP client)");
        return b;
    }();
    return chosen;
}

QString PreviewWin::cameraId() const { return m_camera ? m_camera->getCameraId() : QString(); }

// An empty location means there is nothing to play; the caller must check it before choosing a
// player. USB cameras are opened as capture devices, the others through the address for the
// selected HD or SD stream.
PreviewSource PreviewWin::streamSource() const
{
    PreviewSource source;
    if (!m_camera)
        return source;
    const QString id = m_camera->getCameraId();
    if (m_camera->getType() == USB_CAMERA) {
#if defined(Q_OS_WIN)
        // The bare scheme selects the capture module; the device itself is named by the option.
        source.location = QStringLiteral("dshow://");
        source.options << QStringLiteral(":dshow-vdev=") + id;
#elif defined(Q_OS_MACOS)
        source.location = QStringLiteral("avcapture://");
#else
        const QString device = v4l2DeviceFor(id);
        if (!device.isEmpty())
            source.location = QStringLiteral("v4l2://") + device;
#endif
    } else {
        source.location = m_camera->streamAddress(isSetHDStream());
        // The account stays out of the location because startStream writes the location to the log
        // and into messages.
        const CameraWrapper::StreamLogin login = m_camera->streamLogin();
        source.user = login.user;
        source.password = login.password;
    }
    // The value is in milliseconds. An empty source gets no options.
    if (!source.location.isEmpty())
        source.options << QStringLiteral(":network-caching=300");
    return source;
}

PreviewPlayer* PreviewWin::playerFor(const PreviewSource& source)
{
    if (source.location.startsWith(QLatin1String("rtsp://")) && rtspBackend() == Backend::Ffmpeg)
        return m_ffmpeg;
    return m_vlc;
}

// For starts nobody clicked for: a problem is then sent as streamProblem and not as
// noticeRequested.
void PreviewWin::startLiveStream() { startStream(false); }

void PreviewWin::startStream(bool byClick)
{
    // A second start while a stream runs is ignored, so switching streams needs a stop first.
    if (m_liveStreaming || !m_controllable || !m_camera)
        return;
    // Kept in a member because a failure may come long after this call; the first frame clears it.
    m_startedByClick = byClick;
    const PreviewSource source = streamSource();
    if (source.location.isEmpty()) {
        reportStreamProblem(tr("it has no stream address"), byClick);
        return;
    }
    PreviewPlayer* player = playerFor(source);
    qCDebug(lcPreview) << "playing" << source.location << "through" << player->name();
    if (!player->start(source, m_videoLayer->getBackWidget(), m_pip->getPictureInPictureFrame())) {
        // Left idle, so Start can be pressed again.
        reportStreamProblem(tr("the player could not open %1").arg(source.location), byClick);
        return;
    }
    // Set once the player has accepted the source, so a refused start leaves the window idle. The
    // flag must be set before boundingBoxSizeMove, which does nothing without it.
    m_player = player;
    m_liveStreaming = true;
    // Covers the picture area until the first frame arrives and its handler hides the message.
    showPictureMessage(tr("Opening the stream of %1 …").arg(cameraLabel()));
    // Only network cameras offer the choice between two streams.
    const bool ip = m_camera->getType() == IP_CAMERA;
    m_firstStream->setVisible(ip);
    m_secondStream->setVisible(ip);
    updateBoundingBoxes();
    boundingBoxSizeMove();
    emit liveStreamingChanged(true);
}

// Can be called when nothing plays: it then refreshes the idle message and sends no signal. The
// state is cleared before liveStreamingChanged goes out, so receivers already see a stopped window
// and may start again.
void PreviewWin::stopLiveStream()
{
    const bool was = m_liveStreaming;
    if (m_liveStreaming && m_player)
        m_player->stop();
    m_player.clear();
    m_liveStreaming = false;
    hideBoundingBox();
    showIdleMessage();
    if (was)
        emit liveStreamingChanged(false);
}

void PreviewWin::showIdleMessage()
{
    if (!m_controllable || !m_camera)
        showPictureMessage(tr("No camera is connected: choose one with the camera buttons."));
    else
        showPictureMessage(tr("Stopped. Press Start to play the stream of %1.").arg(cameraLabel()));
}

// internalWinId() just asks whether the video frame has a native window, while winId() creates one
// for the label. Raising comes last, so the message ends up above the map.
void PreviewWin::showPictureMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setGeometry(m_playerWrapper->rect());
    // A player drawing into a native window would cover a label painted by Qt beside it.
    if (m_videoLayer && m_videoLayer->getBackWidget()->internalWinId() != 0)
        m_message->winId();
    m_message->show();
    m_message->raise();
}

void PreviewWin::hidePictureMessage() { m_message->hide(); }

// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// whole window is not on screen.
QString PreviewWin::pictureMessage() const { return m_message->isHidden() ? QString() : m_message->text(); }

bool PreviewWin::isPictureMessageShown() const { return !m_message->isHidden(); }

QString PreviewWin::cameraLabel() const
{
    // With a hub the label follows the hub's selection, which can differ from m_camera until
    // setCurrentCamera is called. Camera number 2 named Stage gives "Camera 2 'Stage'"; without a
    // name the id follows in brackets.
    CameraWrapper* camera = m_hub ? m_hub->currentCamera() : m_camera.data();
    if (!camera)
        return QString();
    const int num = m_hub ? m_hub->currentCameraNum() : 0;
    const QString label = num > 0 ? tr("Camera %1").arg(num) : tr("Camera");
    const QString name = camera->getCameraName().trimmed();
    return name.isEmpty() ? label + QStringLiteral(" (") + camera->getCameraId() + QLatin1Char(')')
                          : label + QStringLiteral(" '") + name + QLatin1Char('\'');
}

void PreviewWin::updateTitle()
{
    const QString camera = cameraLabel();
    setWindowTitle(camera.isEmpty() ? tr("Preview - no camera selected") : tr("Preview - %1").arg(camera));
}

void PreviewWin::keepClearOf(QWidget* window, QWidget* pad)
{
    m_desk = window;
    m_pad = pad;
}

// Finds a place for a window of the given size beside keepClear, and returns its area without the
// frame, or an invalid rectangle if no side offers even the minimum. With keepClear 1000 x 800 at
// (0, 0), an 800 x 450 window and a 1920 x 1080 screen, the outer size is 816 x 490 and the right
// side, from x = 1008, is 912 wide. The outer corner goes to (1008, 0) and the result to (1016,
// 32).
QRect PreviewWin::placeBeside(const QRect& keepClear, const QSize& size, const QSize& minimum, const QRect& screen,
                              const QMargins& frame)
{
    const QSize outer = size.grownBy(frame);
    const QSize outerMinimum = minimum.grownBy(frame);
    const QRect clear = keepClear.adjusted(-PlacementGap, -PlacementGap, PlacementGap, PlacementGap);
    // The order is the order of preference and also indexes the array below, so both must change
    // together.
    enum Side { Right, Left, Below, Above };
    // Each strip spans the full screen in the other direction. The steps of 1 are needed because
    // right() and bottom() of a QRect still lie inside it.
    const QRect sides[] = {
        QRect(QPoint(clear.right() + 1, screen.top()), screen.bottomRight()).intersected(screen),
        QRect(screen.topLeft(), QPoint(clear.left() - 1, screen.bottom())).intersected(screen),
        QRect(QPoint(screen.left(), clear.bottom() + 1), screen.bottomRight()).intersected(screen),
        QRect(screen.topLeft(), QPoint(screen.right(), clear.top() - 1)).intersected(screen),
    };
    int side = -1;
    QSize chosen = outer;
    // The first side with room for the full size wins, even if a later one has more.
    for (int i = Right; i <= Above && side < 0; ++i) {
        if (sides[i].width() >= outer.width() && sides[i].height() >= outer.height())
            side = i;
    }
    // No side holds the full size, so the window is shrunk to the side that leaves it the largest
    // area. Sides below the minimum are passed over, and on a tie the earlier one stays.
    if (side < 0) {
        qint64 bestArea = -1;
        for (int i = Right; i <= Above; ++i) {
            const QSize fit = outer.boundedTo(sides[i].size());
            const qint64 area = qint64(fit.width()) * fit.height();
            if (fit.width() >= outerMinimum.width() && fit.height() >= outerMinimum.height() && area > bestArea) {
                side = i;
                chosen = fit;
                bestArea = area;
            }
        }
        if (side < 0)
            return QRect();
    }
    // Next to what it keeps clear of, lined up with its top (or left edge) as far as the screen allows.
    const QRect& free = sides[side];
    // Adding the gap undoes the margin put around keepClear, so the edges line up exactly. The
    // upper bound cannot fall below the lower one, because the chosen size fits the strip.
    const int y = qBound(free.top(), clear.top() + PlacementGap, free.bottom() - chosen.height() + 1);
    const int x = qBound(free.left(), clear.left() + PlacementGap, free.right() - chosen.width() + 1);
    QPoint at;
    switch (side) {
    case Right:
        at = QPoint(free.left(), y);
        break;
    case Left:
        at = QPoint(free.right() - chosen.width() + 1, y);
        break;
    case Below:
        at = QPoint(x, free.top());
        break;
    default:
        at = QPoint(x, free.bottom() - chosen.height() + 1);
        break;
    }
    // setGeometry takes the area inside the frame, so the allowance is taken off again.
    return QRect(at, chosen).marginsRemoved(frame);
}

QRect PreviewWin::storedGeometry() const
{
    const QRect stored = m_settings ? m_settings->getPreviewGeometry() : QRect();
    // Without a usable stored rectangle the invalid result tells showPlaced to look for a new
    // place.
    if (!stored.isValid())
        return QRect();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        const QRect seen = stored.intersected(available);
        // A window stored at x = 1850 on a 1920 pixel wide screen shows 70 pixels there, too few
        // to count, so the next screen is tried.
        if (seen.width() < MinVisibleEdge || seen.height() < MinVisibleEdge)
            continue;
        // The size is limited to what the screen holds with a frame around it, in case the place
        // was stored on a larger one.
        QRect place(stored.topLeft(), stored.size().boundedTo(available.size().shrunkBy(FrameAllowance)));
        // The title bar stays on the screen, where it can be taken hold of.
        if (place.top() < available.top() + FrameAllowance.top())
            place.moveTop(available.top() + FrameAllowance.top());
        return place;
    }
    return QRect();
}

void PreviewWin::rememberGeometry()
{
    // A snapped preview is a child whose geometry counts from its parent, and a minimised one has
    // no useful place. Neither may overwrite the stored value.
    if (!m_settings || !isWindow() || isMinimized())
        return;
    // For a maximised or full-screen window the size it returns to is stored, not the size of the
    // screen.
    m_settings->setPreviewGeometry(isMaximized() || isFullScreen() ? normalGeometry() : geometry());
}

// Tries the stored place first, then one beside the main window, then one beside the pad alone,
// and at last the middle of the screen. A window already visible stays where it is.
void PreviewWin::showPlaced()
{
    // While snapped, the window is not placed by its own stored geometry.
    if (isSnapped()) {
        show();
        return;
    }
    if (!isVisible()) {
        QRect place = storedGeometry();
        if (!place.isValid()) {
            const QScreen* screen = m_desk ? m_desk->screen() : QGuiApplication::primaryScreen();
            const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), DefaultSize);
            if (m_desk)
                place = placeBeside(m_desk->frameGeometry(), DefaultSize, minimumSize(), available, FrameAllowance);
            if (!place.isValid() && m_pad)
                place = placeBeside(QRect(m_pad->mapToGlobal(QPoint()), m_pad->size()), DefaultSize, minimumSize(),
                                    available, FrameAllowance);
            // A screen too small to leave the pad free: as large as it allows, in its middle.
            if (!place.isValid()) {
                place = QRect(QPoint(), DefaultSize.boundedTo(available.size().shrunkBy(FrameAllowance)));
                place.moveCenter(available.center());
            }
        }
        // These states are cleared first because a maximised or full-screen window would not take
        // on the geometry set next.
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        setGeometry(place);
    }
    show();
}

void PreviewWin::onPlayerFailed(const QString& reason)
{
    // A signal from the other player, or one that comes after the stop, must not end the current
    // stream.
    if (!m_liveStreaming || sender() != m_player)
        return;
    // Copied first, because stopLiveStream sends a signal whose receivers could start a stream and
    // overwrite the flag.
    const bool byClick = m_startedByClick;
    stopLiveStream();
    // Has to follow the stop, which writes the idle message; the reason then replaces it on the
    // picture area.
    reportStreamProblem(tr("the stream stopped (%1)").arg(reason), byClick);
}

void PreviewWin::onStartBtnClicked() { startStream(true); }

// Builds one text and uses it three times: in the log, on the picture area, and in a signal. A
// click leads to noticeRequested, anything else to streamProblem.
void PreviewWin::reportStreamProblem(const QString& reason, bool byClick)
{
    QString camera = tr("the camera");
    bool login = false;
    if (m_camera) {
        // The number is filled in before the name, so a percent sign in the name is not taken for
        // a placeholder.
        camera = tr("Camera %1 '%2' (").arg(m_hub ? m_hub->currentCameraNum() : 0).arg(m_camera->getCameraName());
        const QUrl stream(m_camera->streamAddress(isSetHDStream()));
        // An IPCamera is shown by its id and its RTSP port. Others use the host in their address,
        // with 554 if the URL has no port, and those without a host, such as capture devices, show
        // the device name.
        if (auto* ip = qobject_cast<IPCamera*>(m_camera.data()))
            camera += m_camera->getCameraId() + QLatin1Char(':') + QString::number(ip->getPorts().rtsp);
        else if (!stream.host().isEmpty())
            camera += stream.host() + QLatin1Char(':') + QString::number(stream.port(DefaultRtspPort));
        else
            camera += m_camera->getDeviceName();
        camera += QLatin1Char(')');
        login = !m_camera->streamLogin().user.isEmpty();
    }
    const QString text = tr(OpenFailedText) + QLatin1Char(' ') + tr("Preview of ") + camera + QStringLiteral(": ")
        + reason
        + (login ? tr(" — check the camera's stream port, user name and password, then press Start")
                 : tr(" — check the camera's stream port, then press Start"));
    qCWarning(lcPreview).noquote() << text;
    showPictureMessage(text);
    if (byClick)
        emit noticeRequested(text);
    else
        emit streamProblem(text);
}

void PreviewWin::onStopBtnClicked() { stopLiveStream(); }

// The stop is needed because startStream returns at once while a stream runs. A click here also
// starts a preview that was stopped.
void PreviewWin::onStreamChanged()
{
    stopLiveStream();
    startLiveStream();
}

// Only changes whose map and title are used; a running stream goes on, and the new camera plays
// from the next start. The boxes need the new id before the next drag, or they would store their
// place under the old camera. A null camera gives an empty id.
void PreviewWin::setCurrentCamera(CameraWrapper* camera)
{
    m_camera = camera;
    const QString id = cameraId();
    for (BoundingBox* box : qAsConst(m_boxes))
        box->setCurCamId(id);
    m_pip->setCurrentCamera(camera);
    updateTitle();
}

void PreviewWin::setHDStream(bool hd)
{
    m_firstStream->setChecked(hd);
    // The two buttons exclude each other, and Qt ignores unchecking the checked one. It is the
    // setChecked(true) of the pair that switches them.
    m_secondStream->setChecked(!hd);
}

bool PreviewWin::isSetHDStream() const { return m_firstStream->isChecked(); }

bool PreviewWin::isSnapped() const { return m_snapBox->isChecked(); }

bool PreviewWin::takeSnapShot(const QString& path)
{
    if (!m_liveStreaming || !m_player)
        return false;
    return m_player->takeSnapshot(path);
}

void PreviewWin::onTakeSnapShotClicked()
{
    QString folder = m_settings ? m_settings->getSnapshotPath() : QString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/camvela-controller/downloads");
    // Creates missing parent folders too and does no harm if the folder exists.
    QDir().mkpath(folder);
    // The milliseconds keep several snapshots taken within one second apart.
    const QString name
        = QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy-hh-mm-ss-zzz")) + QStringLiteral(".png");
    takeSnapShot(folder + QLatin1Char('/') + name);
}

// Box numbers start at 1, while the camera's custom presets start above CustomPresetBase, hence
// the sum.
void PreviewWin::onPresetCalled(int preset)
{
    if (!m_liveStreaming)
        return;
    // Through the control layer, like every other recall: only while the camera is connected.
    if (m_hub)
        m_hub->presets()->recallPreset(preset + CustomPresetBase);
}

void PreviewWin::onHomeBtnClicked()
{
    if (m_liveStreaming && m_hub)
        m_hub->gate()->moveHome(CameraHub::Origin::Desktop);
}

// Changing the window flags hides the window. When it is released again, showPlaced has to bring
// it back, after the receivers of snapToggled have run.
void PreviewWin::onSnapClicked()
{
    if (m_snapBox->isChecked()) {
        setWindowFlags(Qt::WindowFlags());
        emit snapToggled(true);
    } else {
        setWindowFlags(DialogFlags);
        emit snapToggled(false);
        showPlaced();
    }
}

bool PreviewWin::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
        // Waits until the layout has given the picture area its new size, since the map is
        // computed from it. Several pending calls do no harm, as each computes everything anew.
        QTimer::singleShot(RelayoutDelayMs, this, &PreviewWin::boundingBoxSizeMove);
        break;
    default:
        break;
    }
    return QDialog::event(e);
}

bool PreviewWin::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_playerWrapper && e->type() == QEvent::Resize)
        m_message->setGeometry(m_playerWrapper->rect());
    return QDialog::eventFilter(watched, e);
}

void PreviewWin::hideEvent(QHideEvent* e)
{
    // Covers closing as well, because a closed window is hidden.
    rememberGeometry();
    QDialog::hideEvent(e);
}

void PreviewWin::closeEvent(QCloseEvent* e)
{
    // The stream ends before the signal, so its receivers find the preview stopped.
    stopLiveStream();
    emit closedByUser();
    e->accept();
}

void PreviewWin::showMessage(const QString& text)
{
    qCWarning(lcPreview).noquote() << text;
    // Every preview there is hands it to its main window.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<PreviewWin*>(window))
            emit preview->noticeRequested(text);
    }
}

// Map

void PreviewWin::resizeBox()
{
    // Both layers fill the picture area exactly, so this must run again whenever that area changes
    // size.
    m_videoLayer->setFixedSize(m_playerWrapper->size());
    m_backLayer->setFixedSize(m_playerWrapper->size());
}

void PreviewWin::updateBoundingBoxes()
{
    if (!m_camera || !m_settings)
        return;
    const QString id = cameraId();
    // Type 0 means no background picture: the layer is hidden so the video can be seen.
    if (m_settings->getSnapShotBackgroundType(id) != 0)
        setSnapShotBackground(m_settings->getSnapShotBackground(id));
    else
        m_backLayer->hide();
    for (int n = 1; n <= BoxCount; ++n)
        loadBoxProperty(n);
}

void PreviewWin::loadBoxProperty(int n)
{
    if (!m_camera || !m_settings)
        return;
    const QString id = cameraId();
    BoundingBox* b = box(n);
    // A stored type outside 0 to 2 leaves the box as it was; the same holds for the centre mark
    // below.
    switch (m_settings->getSnapShotType(id, n)) {
    case 0:
        b->setBackgroundImageDefault();
        break;
    case 1:
        setSnapShotBoxBackground(n, m_settings->getSnapShot(id, n));
        break;
    case 2:
        b->setBackColor(m_settings->getSnapShotColor(id, n));
        break;
    default:
        break;
    }
    switch (m_settings->getCenterType(id, n)) {
    case 0:
        b->removeCenter();
        break;
    case 1:
        b->addCrossHair();
        break;
    case 2:
        b->addCenterDiamond();
        break;
    default:
        break;
    }
    if (m_settings->getBoxVisibility(id, n)) {
        b->show();
        moveBoxes();
    } else {
        b->hide();
    }
    setPresetTitle(n, m_settings->getCustomPresetTitle(id, n));
}

// Brings the map in line with the settings and the present size: first what is shown, then the
// layer sizes, then the positions. Does nothing while no stream runs, so late timer calls are
// harmless.
void PreviewWin::boundingBoxSizeMove()
{
    if (!m_liveStreaming || !m_settings)
        return;
    const QString id = cameraId();
    if (m_settings->getWrapperVisibility(id))
        showBoundingBox();
    else
        hideBoundingBox();
    setPictureInPictureVisibility(m_settings->getPictureInPictureVisibility(id));
    resizeBox();
    moveBoxes();
}

void PreviewWin::showBoundingBox()
{
    m_backLayer->setVisible(m_settings && m_settings->getSnapShotBackgroundType(cameraId()) != 0);
    for (BoundingBox* b : qAsConst(m_boxes))
        b->show();
}

void PreviewWin::stackMapOverVideo()
{
    // A player drawing into a native window would cover widgets painted by Qt beside it, so the map
    // then gets native windows of its own, stacked above the video.
    const bool nativeVideo = m_videoLayer->getBackWidget()->internalWinId() != 0;
    m_videoLayer->lower();
    QList<QWidget*> above {m_backLayer};
    for (BoundingBox* b : qAsConst(m_boxes))
        above.append(b);
    above.append(m_pip);
    // Each raise() puts a widget on top of those before it, so the picture-in-picture ends up
    // highest and the background layer just above the video.
    for (QWidget* w : qAsConst(above)) {
        // winId() is called for its effect of creating a native window. Hidden widgets are passed
        // over, so they must be shown before this runs.
        if (nativeVideo && w->isVisible())
            w->winId();
        w->raise();
    }
}

// Leaves the picture-in-picture alone, which has a setting of its own.
void PreviewWin::hideBoundingBox()
{
    m_backLayer->hide();
    for (BoundingBox* b : qAsConst(m_boxes))
        b->hide();
}

void PreviewWin::setPictureInPictureVisibility(bool visible)
{
    if (visible) {
        m_pip->show();
        resizeBox();
        moveBoxes();
    } else {
        m_pip->hide();
    }
}

void PreviewWin::setWrapperVisibility(bool visible)
{
    if (visible) {
        // The boxes sit over the playing video; only a chosen still picture covers it.
        m_videoLayer->show();
        boundingBoxSizeMove();
        // Comes after boundingBoxSizeMove, which decides what is visible and can therefore get a
        // native window.
        stackMapOverVideo();
        return;
    }
    m_videoLayer->show();
    if (m_settings && m_settings->getPictureInPictureVisibility(cameraId())) {
        // show() does nothing on a visible widget, so hiding it first makes sure it is really
        // shown anew.
        m_pip->hide();
        m_pip->show();
    }
    hideBoundingBox();
    moveBoxes();
    resizeBox();
}

// Places the map from the centre of the picture area. These moves do not pass through the drag
// handlers, so they store nothing.
void PreviewWin::moveBoxes()
{
    m_videoLayer->move(0, 0);
    m_backLayer->move(0, 0);
    const int cx = m_playerWrapper->width() / 2;
    const int cy = m_playerWrapper->height() / 2;
    const QString id = cameraId();
    const int s = m_layout->spacing();
    for (int i = 0; i < BoxCount; ++i) {
        const QPoint p = m_settings ? m_settings->getCustomPresetPosition(id, i + 1) : QPoint();
        // A null point stands for no stored place. In a 640 x 360 area an offset of (80, -80)
        // gives (400, 100). Otherwise the box takes its cell in a grid of three columns: with a
        // spacing of 6, box 1 goes to (74, 53) and box 5 to (240, 140), which centres a 160 x 81
        // box.
        if (!p.isNull())
            m_boxes[i]->move(cx + p.x(), cy + p.y());
        else
            m_boxes[i]->move(cx - 240 - s + (i % 3) * (s + 160), cy - 121 - s + (i / 3) * (s + 81));
    }
    const QPoint q = m_settings ? m_settings->getPictureInPicturePos(id) : QPoint();
    // Without a stored place it sits in the top left corner.
    m_pip->move(q.isNull() ? QPoint(0, 0) : QPoint(cx + q.x(), cy + q.y()));
}

void PreviewWin::setSnapShotBackground(const QString& path)
{
    m_backLayer->show();
    // Replaces the frame's transparent style; the black background hides the video around the
    // picture.
    m_backLayer->getBackWidget()->setStyleSheet(QStringLiteral("QFrame{image : url('") + path
                                                + QStringLiteral("') center center;background : black}"));
    resizeBox();
    moveBoxes();
}

void PreviewWin::setSnapShotTransparent() { m_backLayer->hide(); }

// This setter and those below change the widgets but store nothing, so the next
// updateBoundingBoxes puts the stored values back.
void PreviewWin::setSnapShotBoxBackground(int n, const QString& path) { box(n)->setBackgroundImage(path); }

void PreviewWin::setSnapShotBoxBackgroundDefault(int n) { box(n)->setBackgroundImageDefault(); }

void PreviewWin::setSnapShotBackColor(int n, const QColor& colour) { box(n)->setBackColor(colour); }

void PreviewWin::showBoxCrossHair(int n) { box(n)->addCrossHair(); }

void PreviewWin::showBoxCenterDiamond(int n) { box(n)->addCenterDiamond(); }

void PreviewWin::removeBoxCenter(int n) { box(n)->removeCenter(); }

void PreviewWin::setBoxVisibility(int n, bool visible)
{
    if (visible) {
        box(n)->show();
        // Other boxes are placed again as well, each from its stored offset or grid cell.
        moveBoxes();
    } else {
        box(n)->hide();
    }
}

void PreviewWin::setPresetTitle(int n, const QString& title) { box(n)->setBoxTitle(title); }
