/*
 * Builds the widgets laid over the camera preview: the full-size layers, the numbered preset boxes
 * and the small second picture. A drag starts in the press handler, which keeps the point taken
 * hold of, and runs through the move handler, which moves the widget and stores its offset from
 * the parent's centre in the settings. Whatever causes a move, the move event then reports it to
 * the enclosing layout under a fixed index. Those indexes must match the order in which the
 * preview window adds the widgets to its layout.
 */
#include "preview/mapwidgets.h"

#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "preview/absolutelayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {
// Positions are stored relative to the parent's centre so that they still fit after the preview is
// resized. In a 640 x 360 parent, (400, 100) becomes (80, -80). PreviewWin::moveBoxes adds the
// same integer halves back, so both must round alike. Without a parent the position is returned
// unchanged.
QPoint offsetFromCentre(QWidget* widget, const QPoint& pos)
{
    QWidget* parent = widget->parentWidget();
    return parent ? pos - QPoint(parent->width() / 2, parent->height() / 2) : pos;
}
} // namespace

AbsBack::AbsBack(QWidget* parent, int layer)
    : QWidget(parent)
    , m_layer(layer)
{
    setObjectName(QStringLiteral("AbsBack"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_back = new QFrame(this);
    m_back->setObjectName(QStringLiteral("backWidget"));
    m_back->setFrameShape(QFrame::StyledPanel);
    m_back->setFrameShadow(QFrame::Raised);
    // The selector names the object, so the transparency does not spread to frames placed inside
    // this one.
    m_back->setStyleSheet(QStringLiteral("QFrame#backWidget{\nbackground:transparent;\n}"));
    layout->addWidget(m_back);
    setWindowFlags(Qt::WindowFlags());
}

void AbsBack::moveEvent(QMoveEvent* event)
{
    // Layer 1 reports index 0 and layer 2 index 1, because they are the first two items of the
    // layout.
    reportMoveToLayout(this, m_layer - 1);
    event->accept();
}

BoundingBox::BoundingBox(QWidget* parent, AppSettings* settings)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("BoundingBox"));
    setWindowTitle(QStringLiteral("Form"));
    resize(158, 81);
    setMinimumSize(130, 81);
    setMaximumSize(160, 81);
    setCursor(Qt::PointingHandCursor);

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(1, 1, 1, 1);
    m_backWidget = new QWidget(this);
    m_backWidget->setObjectName(QStringLiteral("backWidget"));
    m_backWidget->setCursor(Qt::PointingHandCursor);
    m_backWidget->setStyleSheet(
        QStringLiteral("QWidget#backWidget{\nbackground-image: url(:/camvela-assets/img/transback.png);\n}"));
    outer->addWidget(m_backWidget);

    auto* rows = new QVBoxLayout(m_backWidget);
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    // The top and bottom rows are fixed at 30 pixels, so at a height of 81, less the two margin
    // pixels, 19 remain for the centre mark.
    auto* top = new QWidget(m_backWidget);
    top->setObjectName(QStringLiteral("widget"));
    top->setFixedHeight(30);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_number = new QLabel(QStringLiteral("1"), top);
    m_number->setObjectName(QStringLiteral("presetNumberLabel"));
    m_number->setFixedSize(30, 30);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setStyleSheet(
        QStringLiteral("QLabel#presetNumberLabel{\nfont-size : 16px;\nfont-weight : bold;\nbackground : black;\n}"));
    m_name = new QLabel(QStringLiteral("Custom Preset1"), top);
    m_name->setObjectName(QStringLiteral("presetNameLabel"));
    m_name->setStyleSheet(
        QStringLiteral("QLabel#presetNameLabel{\ncolor:white;\nbackground : transparent;\npadding-right : 8px;\n}"));
    topLayout->addWidget(m_number);
    topLayout->addWidget(m_name);

    auto* middle = new QWidget(m_backWidget);
    middle->setObjectName(QStringLiteral("widget_4"));
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setSpacing(0);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    m_center = new QLabel(QStringLiteral("+"), middle);
    m_center->setObjectName(QStringLiteral("centerLabel"));
    m_center->setAlignment(Qt::AlignCenter);
    m_center->setStyleSheet(
        QStringLiteral("QLabel#centerLabel{\nfont-size : 16px;\nbackground : transparent;\ncolor:white;\n}"));
    middleLayout->addWidget(m_center);

    auto* bottom = new QWidget(m_backWidget);
    bottom->setObjectName(QStringLiteral("widget_3"));
    bottom->setFixedHeight(30);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);

    rows->addWidget(top);
    rows->addWidget(middle);
    rows->addWidget(bottom);
    setWindowFlags(Qt::WindowFlags());
}

// The number is more than a label: it is what presetClicked sends, part of the settings key for
// the position, and the base of the layout index.
void BoundingBox::setBoxNumber(int n)
{
    m_boxNumber = n;
    m_number->setText(QString::number(n));
}

// Longer titles are cut to 15 characters, and boxTitle() returns the cut text.
void BoundingBox::setBoxTitle(const QString& title) { m_name->setText(title.left(15)); }

QString BoundingBox::boxTitle() const { return m_name->text(); }

void BoundingBox::addCrossHair() { m_center->setText(QStringLiteral("+")); }

void BoundingBox::addCenterDiamond() { m_center->setText(QStringLiteral("*")); }

// A space keeps the label in place, so centerText() returns " " here and not an empty string.
void BoundingBox::removeCenter() { m_center->setText(QStringLiteral(" ")); }

QString BoundingBox::centerText() const { return m_center->text(); }

// Each background setter replaces the whole style sheet, so the last call wins and backStyle()
// shows its result.
void BoundingBox::setBackgroundImage(const QString& path)
{
    m_backWidget->setStyleSheet(QStringLiteral("QWidget#backWidget{image: url('") + path + QStringLiteral("');}"));
}

void BoundingBox::setBackgroundImageDefault()
{
    m_backWidget->setStyleSheet(
        QStringLiteral("QWidget#backWidget{background: url(:/camvela-assets/img/transback.png);}"));
}

void BoundingBox::setBackColor(const QColor& colour)
{
    m_backWidget->setStyleSheet(QStringLiteral("QWidget#backWidget{background: rgb(%1,%2,%3);}")
                                    .arg(colour.red())
                                    .arg(colour.green())
                                    .arg(colour.blue()));
}

QString BoundingBox::backStyle() const { return m_backWidget->styleSheet(); }

void BoundingBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressOffset = event->pos();
    }
}

void BoundingBox::mouseMoveEvent(QMouseEvent* event)
{
    // Any movement makes it a drag: no preset is recalled on release.
    m_pressed = false;
    // Keeps the point taken hold of under the cursor. A box at (100, 50) pressed at (20, 10), with
    // the cursor now at (25, 12) inside it, goes to (105, 52).
    const QPoint target = mapToParent(event->pos() - m_pressOffset);
    move(target);
    // Saved at each step of the drag, so the release handler has nothing left to store.
    if (m_settings)
        m_settings->setCustomPresetPosition(m_camId, m_boxNumber, offsetFromCentre(this, target));
    event->accept();
}

void BoundingBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Still set only if the left button went down here and no movement followed, which makes it a
    // click.
    if (m_pressed)
        emit presetClicked(m_boxNumber);
    m_pressed = false;
    m_pressOffset = QPoint(0, 0);
    event->accept();
}

void BoundingBox::moveEvent(QMoveEvent* event)
{
    // A box without a number holds -1 and would report index 0, which belongs to the video layer.
    // Numbered boxes follow the two layers: box 1 reports 2, box 9 reports 10.
    if (m_boxNumber > 0)
        reportMoveToLayout(this, m_boxNumber + 1);
    event->accept();
}

PictureInPicture::PictureInPicture(QWidget* parent, AppSettings* settings)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("PictureInPicture"));
    setWindowTitle(QStringLiteral("Form"));
    resize(256, 144);
    setMinimumSize(256, 144);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Picture In Picture"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(20);
    label->setCursor(Qt::SizeAllCursor);
    label->setStyleSheet(QStringLiteral("QLabel{\nfont-weight:bold;\ncolor : white;\nfont-size:13px;\npadding-left : "
                                        "5px;\npadding-right:5px;\nbackground:transparent;\n}"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("pictureInPictureFrame"));
    m_frame->setMinimumSize(256, 144);
    m_frame->setCursor(Qt::SizeAllCursor);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setStyleSheet(QStringLiteral("QFrame#pictureInPictureFrame{\nbackground:black;\n}"));
    layout->addWidget(label);
    layout->addWidget(m_frame);
    setWindowFlags(Qt::WindowFlags());
}

void PictureInPicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressOffset = event->pos();
    event->accept();
}

void PictureInPicture::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint target = mapToParent(event->pos() - m_pressOffset);
    move(target);
    // The frame follows the mouse even without a camera, but then there is no id to store the
    // place under.
    if (m_camera && m_settings)
        m_settings->setPictureInPicturePos(m_camera->getCameraId(), offsetFromCentre(this, target));
    event->accept();
}

void PictureInPicture::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressOffset = QPoint(0, 0);
    event->accept();
}

void PictureInPicture::moveEvent(QMoveEvent* event)
{
    // The index comes after the two layers and nine boxes (0 to 10), so it has to change if their
    // number does.
    reportMoveToLayout(this, LayoutIndex);
    event->accept();
}
