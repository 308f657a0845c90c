/*
 * Connects the picture controls to the hub's settings model. Sliders and the white balance box
 * send each change to a setter, while buttons and check boxes send their clicks. Model and hub
 * signals come back to showValues, which copies the current values into the sliders and the box
 * and enables each control by the camera's capabilities. Steps from outside enter through
 * stepSlider, which goes to the model and does not move the slider itself.
 */
#include "ui/imagepane.h"

#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/texttables.h"
#include "ui_imagepane.h"

#include <QSignalBlocker>

ImagePane::ImagePane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::ImagePane>())
{
    ui->setupUi(this);
    // Filled before the connect below, so that the index change from -1 to 0 on the first item
    // does not set a white balance mode.
    ui->wbCombo->addItems(wbModes);
    ui->onePushTriggerBtn->setEnabled(false);

    connect(ui->luminanceSlider, &QSlider::valueChanged, m_hub->settingsModel(), &CameraSettingsModel::setLuminance);
    connect(ui->contrastSlider, &QSlider::valueChanged, m_hub->settingsModel(), &CameraSettingsModel::setContrast);
    connect(ui->hueSlider, &QSlider::valueChanged, m_hub->settingsModel(), &CameraSettingsModel::setHue);
    connect(ui->wbCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), m_hub->settingsModel(),
            &CameraSettingsModel::setWbMode);
    connect(ui->onePushTriggerBtn, &QPushButton::clicked, m_hub->settingsModel(), &CameraSettingsModel::triggerOnePush);
    connect(m_hub->settingsModel(), &CameraSettingsModel::onePushAvailableChanged, this, &ImagePane::showValues);

    connect(ui->osdMenuBtn, &QPushButton::clicked, m_hub->settingsModel(), &CameraSettingsModel::osdMenuToggle);
    connect(ui->osdEnterBtn, &QPushButton::clicked, m_hub->settingsModel(), &CameraSettingsModel::osdMenuEnter);
    connect(ui->osdBackBtn, &QPushButton::clicked, m_hub->settingsModel(), &CameraSettingsModel::osdMenuBack);
    // clicked is not emitted when code changes the tick with setChecked, so only a click sends a
    // flip or mirror command.
    connect(ui->imgFlipBtn, &QCheckBox::clicked, m_hub->settingsModel(), &CameraSettingsModel::imageFlip);
    connect(ui->imgMirrorBtn, &QCheckBox::clicked, m_hub->settingsModel(), &CameraSettingsModel::imageMirror);

    connect(m_hub->settingsModel(), &CameraSettingsModel::exposureChanged, this, &ImagePane::showValues);
    // What the newly chosen camera can do.
    connect(m_hub, &CameraHub::selectionChanged, this, &ImagePane::showValues);
    connect(m_hub, &CameraHub::camerasChanged, this, &ImagePane::showValues);
    connect(m_hub, &CameraHub::capabilitiesChanged, this, &ImagePane::showValues);
    showValues();
}

ImagePane::~ImagePane() = default;

void ImagePane::stepSlider(QSlider* slider, bool increase)
{
    // The slider pointer serves only to pick the model's step method; its value is neither read
    // nor changed here.
    if (slider == ui->luminanceSlider)
        m_hub->settingsModel()->stepLuminance(increase);
    else if (slider == ui->contrastSlider)
        m_hub->settingsModel()->stepContrast(increase);
    else if (slider == ui->hueSlider)
        m_hub->settingsModel()->stepHue(increase);
}

void ImagePane::showValues()
{
    const CameraHub::Exposure& values = m_hub->settingsModel()->exposure();
    // Keeps the setters below from emitting valueChanged and currentIndexChanged, which would send
    // the values just read back to the model. The blocks end when the function returns.
    const QSignalBlocker b1(ui->luminanceSlider), b2(ui->contrastSlider), b3(ui->hueSlider), b4(ui->wbCombo);
    ui->luminanceSlider->setValue(values.luminance);
    ui->contrastSlider->setValue(values.contrast);
    ui->hueSlider->setValue(values.hue);
    ui->wbCombo->setCurrentIndex(values.wbMode);

    const CameraCapabilities caps = m_hub->capabilities();
    using K = CameraCommand::Kind;
    ui->luminanceSlider->setEnabled(caps.has(K::Luminance));
    ui->contrastSlider->setEnabled(caps.has(K::Contrast));
    ui->hueSlider->setEnabled(caps.has(K::Hue));
    ui->wbCombo->setEnabled(caps.has(K::WbMode));
    // Needs two things: a camera that has the command, and a model that offers it at the moment. A
    // change in the second arrives through onePushAvailableChanged, which is why that signal also
    // leads here.
    ui->onePushTriggerBtn->setEnabled(caps.has(K::OnePush) && m_hub->settingsModel()->onePushAvailable());
    ui->osdMenuBtn->setEnabled(caps.has(K::MenuToggle));
    ui->osdEnterBtn->setEnabled(caps.has(K::MenuEnter));
    ui->osdBackBtn->setEnabled(caps.has(K::MenuBack));
    ui->imgFlipBtn->setEnabled(caps.has(K::ImageFlip));
    ui->imgMirrorBtn->setEnabled(caps.has(K::ImageMirror));
}
