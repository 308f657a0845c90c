/*
 * Shows eight camera buttons and keeps each one's face, light and tooltip in step with the hub. A
 * click only leaves as cameraClicked; the mark moves when the hub answers with selectionChanged,
 * which reaches markSelected. Two paths paint a button: restyle sets the face from tally and
 * selection, showState sets the light and the tooltip from camera state, name, transport and
 * tally. Camera numbers start at 1 while the arrays start at 0, and button() and light() do the
 * shift without a range check.
 */
#include "ui/cameraselectpane.h"

#include "camera/camerafactory.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/tallycontroller.h"
#include "ui_cameraselectpane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Counted in characters for the button face only; the tooltip carries the full name.
constexpr int CameraNameLength = 10;

// Every face keeps its text at 4.5:1 or more: white on the darker faces, dark on the light hover.
const QString IdleButtonStyle
    = QStringLiteral("QPushButton{background : #666666;color : white;padding : 5px;border-radius : 3px;}"
                     "QPushButton:pressed{background : #474747;color : white;}"
                     "QPushButton:hover{background : #c9c9c9;color : #111111;}");
// Differs from the idle style only in the resting background, so hovered or pressed buttons look
// the same whether selected or not.
const QString SelectedButtonStyle
    = QStringLiteral("QPushButton{background : #4f4f4f;color : white;padding : 5px;border-radius : 3px;}"
                     "QPushButton:pressed{background : #474747;color : white;}"
                     "QPushButton:hover{background : #c9c9c9;color : #111111;}");

QString tallyButtonStyle(const QString& background)
{
    return QStringLiteral("QPushButton{background : %1;color : white;padding : 5px;border-radius : 3px;}"
                          "QPushButton:hover{background : #c9c9c9;color : #111111;}")
        .arg(background);
}

} // namespace

// The array order fixes the numbering: connectCam1 at index 0 is camera 1. The form must be set up
// first, since its button pointers are null or unset before that.
CameraSelectPane::CameraSelectPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::CameraSelectPane>())
{
    ui->setupUi(this);
    QPushButton* const buttons[ButtonCount] = {ui->connectCam1, ui->connectCam2, ui->connectCam3, ui->connectCam4,
                                               ui->connectCam5, ui->connectCam6, ui->connectCam7, ui->connectCam8};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = buttons[i];
        // The index is captured by value, so each button keeps its own number: index 0 emits 1,
        // index 7 emits 8.
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { emit cameraClicked(i + 1); });
        // The light sits in the button's top right corner and lets clicks through.
        auto* light = new QLabel(m_buttons[i]);
        light->setObjectName(QStringLiteral("cameraLight%1").arg(i + 1));
        light->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The layout belongs to the button and the light is its child, so both go with the button
        // and need no delete.
        auto* corner = new QHBoxLayout(m_buttons[i]);
        corner->setContentsMargins(0, 0, 2, 0);
        corner->addStretch();
        corner->addWidget(light, 0, Qt::AlignTop | Qt::AlignRight);
        m_lights[i] = light;
    }
    connect(m_hub, &CameraHub::selectionChanged, this, &CameraSelectPane::markSelected);
    connect(m_hub, &CameraHub::cameraStateChanged, this, &CameraSelectPane::showState);
    // Tally affects both the face and the tooltip, hence both calls. The range check comes first
    // because restyle indexes the array unchecked.
    connect(m_hub->tally(), &TallyController::tallyChanged, this, [this](int cameraNum) {
        if (cameraNum < 1 || cameraNum > ButtonCount)
            return;
        restyle(cameraNum);
        showState(cameraNum, m_hub->cameraState(cameraNum));
    });
    // The signals report changes only, so the starting states are read here.
    for (int n = 1; n <= ButtonCount; ++n)
        showState(n, m_hub->cameraState(n));
}

// Defined here, where the generated form class is complete, as unique_ptr needs for deleting it.
CameraSelectPane::~CameraSelectPane() = default;

// Buttons past the end of the list, or with a null entry, keep their text. A name such as "Main
// Entrance" becomes "Main Entra".
void CameraSelectPane::loadCameraNames()
{
    const QList<CameraWrapper*> cameras = m_hub->cameras();
    for (int i = 0; i < ButtonCount && i < cameras.size(); ++i) {
        if (cameras.at(i))
            m_buttons[i]->setText(cameras.at(i)->getCameraName().left(CameraNameLength));
    }
    // The tooltips quote the names too, so they are rebuilt with them.
    for (int n = 1; n <= ButtonCount; ++n)
        showState(n, m_hub->cameraState(n));
}

QString CameraSelectPane::lightSymbol(CameraHub::CameraState state)
{
    using S = CameraHub::CameraState;
    switch (state) {
    // The empty text also makes showState drop the dark badge.
    case S::NotConfigured:
        return QString();
    case S::Idle:
        return QStringLiteral("\u25CB"); // white circle
    case S::Connecting:
        return QStringLiteral("\u25D4"); // circle with a quarter filled
    case S::Connected:
        return QStringLiteral("\u25CF"); // black circle
    case S::NotResponding:
        return QStringLiteral("\u25B2"); // triangle
    case S::Reconnecting:
        return QStringLiteral("\u21BB"); // turning arrow
    case S::Unreachable:
        return QStringLiteral("\u2716"); // heavy cross
    case S::LoginRefused:
        return QStringLiteral("\u26A0"); // warning sign
    }
    return QString();
}

// Some states share a colour, such as Connecting and Reconnecting; there the shape from
// lightSymbol tells them apart.
QString CameraSelectPane::lightColour(CameraHub::CameraState state)
{
    using S = CameraHub::CameraState;
    switch (state) {
    case S::Connected:
        return QStringLiteral("#2ecc40");
    case S::Connecting:
    case S::Reconnecting:
        return QStringLiteral("#ffdc00");
    case S::NotResponding:
        return QStringLiteral("#ff851b");
    case S::Unreachable:
    case S::LoginRefused:
        return QStringLiteral("#ff4136");
    case S::Idle:
    case S::NotConfigured:
        break;
    }
    return QStringLiteral("#dddddd");
}

void CameraSelectPane::showState(int cameraNum, CameraHub::CameraState state)
{
    if (cameraNum < 1 || cameraNum > ButtonCount)
        return;
    QLabel* mark = light(cameraNum);
    // The text must be set before the style, which reads it back to choose a transparent badge for
    // an empty mark.
    mark->setText(lightSymbol(state));
    // On a dark badge of its own, the light reads on every face of the button behind it.
    mark->setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:%2;border-radius:3px;padding:0px 2px;font-weight:bold;}")
            .arg(lightColour(state),
                 mark->text().isEmpty() ? QStringLiteral("transparent") : QStringLiteral("#111111")));
    QString name;
    // value() gives null past the end of the list, so a button without a camera gets a tooltip
    // with its number and state only.
    if (CameraWrapper* camera = m_hub->cameras().value(cameraNum - 1)) {
        name = QStringLiteral(" '") + camera->getCameraName() + QLatin1Char('\'');
        // TCP is the rule; a camera reached otherwise says so.
        switch (CameraFactory::viscaTransportOf(camera)) {
        case ViscaTransportKind::Udp:
            name += tr(" (VISCA over UDP)");
            break;
        case ViscaTransportKind::UdpRaw:
            name += tr(" (raw VISCA over UDP)");
            break;
        case ViscaTransportKind::Serial:
            name += tr(" (VISCA on serial line %1)").arg(camera->getCameraId());
            break;
        case ViscaTransportKind::Tcp:
            break;
        }
    }
    // Camera 2 named Altar, reached over UDP and on program, reads "Camera 2 'Altar' (VISCA over
    // UDP): ", then the state text, then ", on program". The number is filled in before the name
    // is added, so a percent sign in a name stays as it is.
    QString tip = tr("Camera %1").arg(cameraNum) + name + QStringLiteral(": ") + CameraHub::cameraStateText(state);
    switch (m_hub->tally()->state(cameraNum)) {
    case TallyController::State::Program:
        tip += tr(", on program");
        break;
    case TallyController::State::Preview:
        tip += tr(", on preview");
        break;
    case TallyController::State::None:
        break;
    }
    mark->setToolTip(tip);
    button(cameraNum)->setToolTip(tip);
}

void CameraSelectPane::markSelected(int cameraNum)
{
    // Only compared, never used as an index: a number outside 1 to 8 just leaves no button marked.
    // All buttons are restyled so that the previous one loses its mark.
    m_selected = cameraNum;
    for (int n = 1; n <= ButtonCount; ++n)
        restyle(n);
}

// Tally outranks selection: a selected camera on program is red, and its selected face returns
// once the tally is None, because m_selected is kept.
void CameraSelectPane::restyle(int cameraNum)
{
    const TallyController::State tally = m_hub->tally()->state(cameraNum);
    button(cameraNum)->setProperty("tally", TallyController::text(tally));
    if (tally == TallyController::State::Program)
        button(cameraNum)->setStyleSheet(tallyButtonStyle(QStringLiteral("#d62828")));
    else if (tally == TallyController::State::Preview)
        button(cameraNum)->setStyleSheet(tallyButtonStyle(QStringLiteral("#1e7b34")));
    else
        button(cameraNum)->setStyleSheet(cameraNum == m_selected ? SelectedButtonStyle : IdleButtonStyle);
}
