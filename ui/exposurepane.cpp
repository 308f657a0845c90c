#include "ui/exposurepane.h"

#include "control/camerahub.h"
#include "control/texttables.h"
#include "ui/panechild.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <functional>

ExposurePane::ExposurePane(QWidget* root, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_aeMode(paneChild<QComboBox>(root, "aeModeSelect"))
    , m_shutter(paneChild<QComboBox>(root, "shutterCombo"))
    , m_iris(paneChild<QComboBox>(root, "irisCombo"))
    , m_bright(paneChild<QComboBox>(root, "brightCombo"))
{
    m_aeMode->addItems(aeModes);
    m_shutter->addItems(shutters);
    m_iris->addItems(irises);
    m_bright->addItems(brightnessLevels);
    m_shutterRow = {paneChild<QPushButton>(root, "shutterUp"), paneChild<QPushButton>(root, "shutterDown"), m_shutter};
    m_irisRow = {paneChild<QPushButton>(root, "irisUp"), paneChild<QPushButton>(root, "irisDown"), m_iris};
    m_brightRow = {paneChild<QPushButton>(root, "brightUp"), paneChild<QPushButton>(root, "brightDown"), m_bright};

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_aeMode, indexChanged, m_hub, &CameraHub::setAeMode);
    connect(m_shutter, indexChanged, m_hub, &CameraHub::setShutter);
    connect(m_iris, indexChanged, m_hub, &CameraHub::setIris);
    connect(m_bright, indexChanged, m_hub, &CameraHub::setBrightness);

    auto onClick = [this, root](const char* name, std::function<void()> action) {
        connect(paneChild<QPushButton>(root, name), &QPushButton::clicked, m_hub, action);
    };
    onClick("shutterUp", [this] { m_hub->stepShutter(+1); });
    onClick("shutterDown", [this] { m_hub->stepShutter(-1); });
    onClick("irisUp", [this] { m_hub->stepIris(+1); });
    onClick("irisDown", [this] { m_hub->stepIris(-1); });
    onClick("brightUp", [this] { m_hub->increaseBrightness(); });
    onClick("brightDown", [this] { m_hub->reduceBrightness(); });
    // Manual exposure with a shutter and iris for the scene.
    onClick("lowLightBtn", [this] { m_hub->applyScene(1, 1, 12); });
    onClick("sportsDayBtn", [this] { m_hub->applyScene(1, 6, 5); });
    onClick("sportsNightBtn", [this] { m_hub->applyScene(1, 4, 12); });

    connect(m_hub, &CameraHub::exposureChanged, this, &ExposurePane::showExposure);
    showExposure();
}

void ExposurePane::showExposure()
{
    const CameraHub::Exposure& values = m_hub->exposure();
    const QSignalBlocker b1(m_aeMode), b2(m_shutter), b3(m_iris), b4(m_bright);
    m_aeMode->setCurrentIndex(values.aeMode);
    m_shutter->setCurrentIndex(values.shutter);
    m_iris->setCurrentIndex(values.iris);
    m_bright->setCurrentIndex(values.bright);
    const ControlRules::ExposureRows rows = m_hub->exposureRows();
    for (QWidget* w : m_shutterRow)
        w->setEnabled(rows.shutter);
    for (QWidget* w : m_irisRow)
        w->setEnabled(rows.iris);
    for (QWidget* w : m_brightRow)
        w->setEnabled(rows.bright);
}
