// The main window's side of the live preview: opening and closing it, docking, following the
// camera, and the preview map's actions.
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "preview/boundingboxsettings.h"
#include "preview/previewwin.h"
#include "ui/mainwindow.h"
#include "ui/statusbarpane.h"
#include "ui_mainwindow.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QLayout>
#include <QPushButton>

namespace {
// Shared by both windows made in setupPreview. They stay open beside the main window, so they ask
// for minimise and maximise buttons as well as the close button.
constexpr Qt::WindowFlags DialogFlags
    = Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

// The number goes in first and the name last. Each arg() call replaces the lowest placeholder
// left, so a percent sign in a camera's name is never taken for one.
QString snapshotFailedText(int cameraNum, CameraWrapper* cam)
{
    return MainWindow::tr("Can not take a snap shot of Camera %1 '%2' — open the preview, wait for the live picture, "
                          "then try again")
        .arg(cameraNum)
        .arg(cam->getCameraName());
}
} // namespace

// Creates both windows before any connection is made, since the connections need them. The menu
// button is looked up by its object name, so the pane that owns it has to exist by now; if it
// isn't found, the switch to HD on opening the camera's menu is just not connected.
void MainWindow::setupPreview()
{
    previewWin = new PreviewWin(this, m_hub, m_hub->settings());
    previewWin->setWindowFlags(DialogFlags);
    previewWin->setModal(false);
    // It opens beside the window, never over the pad.
    previewWin->keepClearOf(this, ui->groupBox_2);
    boundingBoxSettingsWin = new BoundingBoxSettings(this);
    boundingBoxSettingsWin->setWindowFlags(DialogFlags);
    boundingBoxSettingsWin->setModal(false);
    setupBoundingBoxSettingsWin();

    connect(ui->actionPreviewWindow, &QAction::triggered, this, &MainWindow::onPreviewWindowClicked);
    connect(ui->tvBtn, &QPushButton::clicked, this, &MainWindow::onPreviewWindowBtnClicked);
    connect(ui->actionBoundingBoxSetting, &QAction::triggered, this, &MainWindow::onBoudingSettingClicked);
    connect(previewWin, &PreviewWin::closedByUser, this, &MainWindow::setPreviewUnchecked);
    connect(previewWin, &PreviewWin::snapToggled, this, &MainWindow::onPreviewSnapToggled);
    // The pane is the connection's context object, so Qt drops the connection when the pane is
    // destroyed and the lambda can't reach it afterwards.
    connect(previewWin, &PreviewWin::streamProblem, m_statusPane,
            [this](const QString& text) { m_statusPane->showMessage(text); });
    connect(m_hub, &CameraHub::linkChanged, this, &MainWindow::onPreviewLinkChanged);
    // Runs after the pane's own handler, which toggles the camera's menu.
    if (auto* osd = findChild<QPushButton*>(QStringLiteral("osdMenuBtn")))
        connect(osd, &QPushButton::clicked, this, &MainWindow::onOsdMenuPreviewStep);
}

void MainWindow::setupBoundingBoxSettingsWin()
{
    BoundingBoxSettings* d = boundingBoxSettingsWin;
    connect(d, &BoundingBoxSettings::takeSnapShotForBackgroundClicked, this, &MainWindow::takeSnapShotForBackground);
    connect(d, &BoundingBoxSettings::uploadFileForBackgroundClicked, this, &MainWindow::uploadFileForBackground);
    connect(d, &BoundingBoxSettings::useLiveVideoForBackgroundClicked, this, &MainWindow::useLiveVideoForBackground);
    connect(d, &BoundingBoxSettings::takeSnapShotForBoundingBoxClicked, this, &MainWindow::takeSnapShotForBoundingBox);
    connect(d, &BoundingBoxSettings::defaultForBoundingBoxClicked, this, &MainWindow::defaultForBoundingBox);
    connect(d, &BoundingBoxSettings::setCustomPresetClicked, this, &MainWindow::setCustomPreset);
    connect(d, &BoundingBoxSettings::showCrossHairClicked, this, &MainWindow::showCrossHair);
    connect(d, &BoundingBoxSettings::showCenterDiamondClicked, this, &MainWindow::showCenterDiamond);
    connect(d, &BoundingBoxSettings::removeCenterClicked, this, &MainWindow::removeCenter);
    connect(d, &BoundingBoxSettings::resetAllBoxesClicked, this, &MainWindow::resetAllBoxes);
    connect(d, &BoundingBoxSettings::chooseColorClicked, this, &MainWindow::chooseColor);
    connect(d, &BoundingBoxSettings::showHidePictureInPictureClicked, this, &MainWindow::showHidePictureInPicture);
    connect(d, &BoundingBoxSettings::showHideCurrentBoundingBoxClicked, this, &MainWindow::showHideCurrentBoundingBox);
    connect(d, &BoundingBoxSettings::showHideBoundingBoxesClicked, this, &MainWindow::showHideBoundingBoxes);
}

// The common path for the menu action and the TV button. It leaves the action's check mark alone,
// so each caller has to see to that itself.
void MainWindow::openPreview()
{
    previewWin->showPlaced();
    // A docked preview takes its room inside the main window, so the size is applied again, at its
    // present values, once the preview is showing.
    if (previewWin->isSnapped())
        setWindowSize(width(), height());
    // onPreviewLinkChanged reads this flag: while it is false, a new connection opens the preview
    // again and starts its stream.
    previewClosed = false;
    if (AppSettings* settings = m_hub->settings())
        settings->setPreviewShown(true);
    // With no link the window opens without a stream, and onPreviewLinkChanged starts one when a
    // camera connects. A stream already running is left alone.
    if (m_hub->isConnected() && !previewWin->isLiveStreaming())
        previewWin->startLiveStream();
}

void MainWindow::onPreviewWindowClicked()
{
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the state
    // the operator asked for: checked means open, unchecked means close.
    if (ui->actionPreviewWindow->isChecked()) {
        openPreview();
        return;
    }
    previewWin->close();
    previewWin->stopLiveStream();
    if (previewWin->isSnapped())
        setWindowSize(width(), height());
    previewClosed = true;
    if (AppSettings* settings = m_hub->settings())
        settings->setPreviewShown(false);
}

void MainWindow::onPreviewWindowBtnClicked()
{
    // The button only opens. While the action is checked the preview counts as open, and another
    // click does nothing.
    if (ui->actionPreviewWindow->isChecked())
        return;
    openPreview();
    // setChecked() emits toggled but not triggered, so onPreviewWindowClicked doesn't run and the
    // preview isn't opened a second time.
    ui->actionPreviewWindow->setChecked(true);
}

// Runs when the operator closes the preview's own window. It brings the menu, the flag and the
// stored setting into line with that, so the next connection doesn't open the preview again.
void MainWindow::setPreviewUnchecked()
{
    ui->actionPreviewWindow->setChecked(false);
    previewClosed = true;
    if (AppSettings* settings = m_hub->settings())
        settings->setPreviewShown(false);
}

void MainWindow::onPreviewSnapToggled(bool snapped)
{
    if (QLayout* central = ui->centralWidget->layout()) {
        if (snapped) {
            // Qt hides a widget when its parent changes, which joining another widget's layout can
            // cause, so the preview is shown again straight after.
            central->addWidget(previewWin);
            previewWin->show();
        } else {
            // This only ends the layout's hold on the preview; removeWidget changes neither its
            // parent nor its visibility.
            central->removeWidget(previewWin);
        }
    }
    // Docking asks for SnapWidth more and undocking for the same amount less, so the controls keep
    // their own width and a dock followed by an undock asks for the width the window started with.
    setWindowSize(width() + (snapped ? PreviewWin::SnapWidth : -PreviewWin::SnapWidth), height());
}

void MainWindow::onPreviewLinkChanged()
{
    if (m_hub->isConnected()) {
        // The camera is set before any stream starts, so that the stream is opened for the camera
        // now connected.
        previewWin->setCurrentCamera(m_hub->currentCamera());
        previewWin->setControllable(true);
        if (!previewClosed) {
            // trigger() checks the action and runs onPreviewWindowClicked at once, so the window
            // is open and the setting stored before the next step.
            if (!ui->actionPreviewWindow->isChecked())
                ui->actionPreviewWindow->trigger();
            // The stream is stopped and started even if one is running, because it may belong to
            // the camera used before this link change.
            previewWin->stopLiveStream();
            previewWin->startLiveStream();
        }
    } else {
        // Losing the link ends control and picture but leaves the window and previewClosed as they
        // are, so a reconnection carries on in the same window.
        previewWin->setControllable(false);
        previewWin->stopLiveStream();
    }
}

void MainWindow::onOsdMenuPreviewStep()
{
    // The camera's menu is drawn on the HD stream only.
    if (m_hub->isConnected() && previewWin->isLiveStreaming() && !previewWin->isSetHDStream()) {
        // The choice is made first and then applied through onStreamChanged. A preview already on
        // HD, or one not streaming, never gets here, so its picture isn't interrupted.
        previewWin->setHDStream(true);
        previewWin->onStreamChanged();
    }
}

bool MainWindow::event(QEvent* e)
{
    // The preview's boxes have to be placed again when the main window moves. Move events can come
    // before setupPreview has made the preview, hence the pointer check. The event still goes on
    // to QMainWindow.
    if (e->type() == QEvent::Move && previewWin)
        previewWin->boundingBoxSizeMove();
    return QMainWindow::event(e);
}

void MainWindow::onBoudingSettingClicked() { boundingBoxSettingsWin->show(); }

// Preview map actions

bool MainWindow::mapCameraReady()
{
    // Each map action calls this first. A true result means currentCamera() is not null at that
    // moment, which lets the actions use it without a check of their own; a false one has already
    // told the operator why.
    if (m_hub->isConnected() && m_hub->currentCamera())
        return true;
    showNotice(tr("Can not set bounding boxes' property: no camera is connected — choose a camera and wait for its "
                  "light to turn green"));
    return false;
}

void MainWindow::takeSnapShotForBackground()
{
    if (!mapCameraReady())
        return;
    CameraWrapper* cam = m_hub->currentCamera();
    // The suffix keeps the map's picture apart from those of the boxes, which carry their number:
    // "_back.png" here, "_3_back.png" for box 3.
    const QString path = buildPath(cam, QStringLiteral("_back.png"));
    if (!previewWin->takeSnapShot(path)) {
        showNotice(snapshotFailedText(m_hub->currentCameraNum(), cam));
        return;
    }
    // Background type 1 means a picture file and 0 means live video. Nothing is stored until the
    // snapshot has succeeded, so a failure leaves the former background in force.
    m_hub->settings()->setSnapShotBackgroundType(cam->getCameraId(), 1);
    m_hub->settings()->setSnapShotBackground(cam->getCameraId(), path);
    previewWin->setSnapShotBackground(path);
}

void MainWindow::uploadFileForBackground()
{
    if (!mapCameraReady())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose background image"));
    // A cancelled dialog returns an empty path, and the present background stays.
    if (path.isEmpty())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    m_hub->settings()->setSnapShotBackgroundType(id, 1);
    m_hub->settings()->setSnapShotBackground(id, path);
    previewWin->setSnapShotBackground(path);
}

void MainWindow::useLiveVideoForBackground()
{
    if (!mapCameraReady())
        return;
    // Only the type changes. The stored picture path is not touched here.
    m_hub->settings()->setSnapShotBackgroundType(m_hub->currentCamera()->getCameraId(), 0);
    previewWin->setSnapShotTransparent();
}

void MainWindow::takeSnapShotForBoundingBox(int customPreset)
{
    if (!mapCameraReady())
        return;
    CameraWrapper* cam = m_hub->currentCamera();
    const QString path = buildPath(cam, QStringLiteral("_%1_back.png").arg(customPreset));
    if (!previewWin->takeSnapShot(path)) {
        showNotice(snapshotFailedText(m_hub->currentCameraNum(), cam));
        return;
    }
    // A box's background type is 0 for the default, 1 for a picture and 2 for a colour. As with
    // the map's background, it is stored only after the picture was taken.
    m_hub->settings()->setSnapShotType(cam->getCameraId(), customPreset, 1);
    m_hub->settings()->setSnapShot(cam->getCameraId(), customPreset, path);
    previewWin->setSnapShotBoxBackground(customPreset, path);
}

void MainWindow::chooseColor(int customPreset)
{
    if (!mapCameraReady())
        return;
    const QColor colour = QColorDialog::getColor(Qt::yellow, this);
    // Cancelling the colour dialog gives an invalid colour, so neither the colour nor the type is
    // changed.
    if (!colour.isValid())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    m_hub->settings()->setSnapShotColor(id, customPreset, colour);
    m_hub->settings()->setSnapShotType(id, customPreset, 2);
    previewWin->setSnapShotBackColor(customPreset, colour);
}

void MainWindow::defaultForBoundingBox(int customPreset)
{
    if (!mapCameraReady())
        return;
    m_hub->settings()->setSnapShotType(m_hub->currentCamera()->getCameraId(), customPreset, 0);
    previewWin->setSnapShotBoxBackgroundDefault(customPreset);
}

void MainWindow::setCustomPreset(int customPreset, const QString& title)
{
    if (!mapCameraReady())
        return;
    CameraWrapper* cam = m_hub->currentCamera();
    m_hub->settings()->setCustomPresetTitle(cam->getCameraId(), customPreset, title);
    // The box number is shifted by CustomPresetBase to give the camera's preset number, so box 2
    // uses preset CustomPresetBase + 2. Any code that recalls a box's preset has to add the same
    // base.
    m_hub->gate()->sendCommand(CameraCommand::setPreset(customPreset + PreviewWin::CustomPresetBase));
    previewWin->setPresetTitle(customPreset, title);
}

void MainWindow::showCrossHair(int customPreset)
{
    if (!mapCameraReady())
        return;
    // Centre types are 0 for no mark, 1 for the cross hair and 2 for the diamond. One value holds
    // the choice, so a box has at most one mark stored.
    m_hub->settings()->setCenterType(m_hub->currentCamera()->getCameraId(), customPreset, 1);
    previewWin->showBoxCrossHair(customPreset);
}

void MainWindow::showCenterDiamond(int customPreset)
{
    if (!mapCameraReady())
        return;
    m_hub->settings()->setCenterType(m_hub->currentCamera()->getCameraId(), customPreset, 2);
    previewWin->showBoxCenterDiamond(customPreset);
}

void MainWindow::removeCenter(int customPreset)
{
    if (!mapCameraReady())
        return;
    m_hub->settings()->setCenterType(m_hub->currentCamera()->getCameraId(), customPreset, 0);
    previewWin->removeBoxCenter(customPreset);
}

void MainWindow::showHideCurrentBoundingBox(int customPreset)
{
    if (!mapCameraReady())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    // The stored value is the state being flipped: true is read, false is stored, and the preview
    // is told false. The preview's own state isn't asked.
    const bool visible = !m_hub->settings()->getBoxVisibility(id, customPreset);
    m_hub->settings()->setBoxVisibility(id, customPreset, visible);
    previewWin->setBoxVisibility(customPreset, visible);
}

void MainWindow::showHideBoundingBoxes()
{
    if (!mapCameraReady())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    // This flag covers the boxes as a group and is stored apart from each box's own visibility, so
    // single boxes keep their settings while the group is hidden.
    const bool visible = !m_hub->settings()->getWrapperVisibility(id);
    m_hub->settings()->setWrapperVisibility(id, visible);
    previewWin->setWrapperVisibility(visible);
}

void MainWindow::showHidePictureInPicture()
{
    if (!mapCameraReady())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    const bool visible = !m_hub->settings()->getPictureInPictureVisibility(id);
    m_hub->settings()->setPictureInPictureVisibility(id, visible);
    previewWin->setPictureInPictureVisibility(visible);
}

void MainWindow::resetAllBoxes()
{
    if (!mapCameraReady())
        return;
    const QString id = m_hub->currentCamera()->getCameraId();
    // Boxes are numbered from 1, so the loop includes BoxCount. Only positions are reset; titles,
    // colours and visibility stay.
    for (int n = 1; n <= PreviewWin::BoxCount; ++n)
        m_hub->settings()->setCustomPresetPosition(id, n, QPoint(0, 0));
    m_hub->settings()->setPictureInPicturePos(id, QPoint(0, 0));
    // The loop changed only the settings. This call is what gets the preview to place its boxes
    // again.
    previewWin->boundingBoxSizeMove();
}
