#include "ui/imagepane.h"

#include "control/camerahub.h"
#include "control/texttables.h"
#include "ui/panechild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

ImagePane::ImagePane(QWidget* image, QWidget* colour, QWidget* osd, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_luminance(paneChild<QSlider>(image, "luminanceSlider"))
    , m_contrast(paneChild<QSlider>(image, "contrastSlider"))
    , m_hue(paneChild<QSlider>(image, "hueSlider"))
    , m_wbMode(paneChild<QComboBox>(colour, "wbCombo"))
    , m_onePush(paneChild<QPushButton>(colour, "onePushTriggerBtn"))
{
    m_wbMode->addItems(wbModes);
    m_onePush->setEnabled(false);

    connect(m_luminance, &QSlider::valueChanged, m_hub, &CameraHub::setLuminance);
    connect(m_contrast, &QSlider::valueChanged, m_hub, &CameraHub::setContrast);
    connect(m_hue, &QSlider::valueChanged, m_hub, &CameraHub::setHue);
    connect(m_wbMode, QOverload<int>::of(&QComboBox::currentIndexChanged), m_hub, &CameraHub::setWbMode);
    connect(m_onePush, &QPushButton::clicked, m_hub, &CameraHub::triggerOnePush);
    connect(m_hub, &CameraHub::onePushAvailableChanged, m_onePush, &QPushButton::setEnabled);

    connect(paneChild<QPushButton>(osd, "osdMenuBtn"), &QPushButton::clicked, m_hub, &CameraHub::osdMenuToggle);
    connect(paneChild<QPushButton>(osd, "osdEnterBtn"), &QPushButton::clicked, m_hub, &CameraHub::osdMenuEnter);
    connect(paneChild<QPushButton>(osd, "osdBackBtn"), &QPushButton::clicked, m_hub, &CameraHub::osdMenuBack);
    connect(paneChild<QCheckBox>(osd, "imgFlipBtn"), &QCheckBox::clicked, m_hub, &CameraHub::imageFlip);
    connect(paneChild<QCheckBox>(osd, "imgMirrorBtn"), &QCheckBox::clicked, m_hub, &CameraHub::imageMirror);

    connect(m_hub, &CameraHub::exposureChanged, this, &ImagePane::showValues);
    showValues();
}

void ImagePane::showValues()
{
    const CameraHub::Exposure& values = m_hub->exposure();
    const QSignalBlocker b1(m_luminance), b2(m_contrast), b3(m_hue), b4(m_wbMode);
    m_luminance->setValue(values.luminance);
    m_contrast->setValue(values.contrast);
    m_hue->setValue(values.hue);
    m_wbMode->setCurrentIndex(values.wbMode);
}
