/*
 * Lays out the dialog in code and turns each click into a signal. The constructor creates every
 * button under an object name, then finds the action buttons by that name to connect them to their
 * slots. The numbered buttons only store a box number in m_selected; slots that act on one box
 * pass that number on with their signal, and emit nothing while no box is selected. Actions on the
 * background, on the picture-in-picture box or on all boxes together need no selection.
 */
#include "preview/boundingboxsettings.h"

#include "preview/previewwin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The chosen box is framed as well as darker, so it reads at a glance; the text keeps 4.5:1 on every face.
const char* const NormalStyle = "QPushButton{background : #666666;color : white;padding : 8px;border-radius : 3px;}"
                                "QPushButton:pressed{background : #474747;color : white;}"
                                "QPushButton:hover{background : #c9c9c9;color : #111111;}";
// Padding of 6px plus the 2px border equals the 8px padding of NormalStyle, so a button keeps its
// size when it is selected.
const char* const SelectedStyle
    = "QPushButton{background : #4f4f4f;color : white;padding : 6px;border-radius : 3px;border : 2px solid #ffb000;}"
      "QPushButton:pressed{background : #474747;color : white;}QPushButton:hover{background : #c9c9c9;color : "
      "#111111;}";
} // namespace

BoundingBoxSettings::BoundingBoxSettings(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BoundingBoxSettings"));
    setWindowTitle(tr("Image Preview Map"));
    resize(386, 514);
    auto* outer = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Background:"), this);
    label->setObjectName(QStringLiteral("label"));
    outer->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(addButton("snapShotBackBtn", tr("Take a SnapShot")));
    row->addWidget(addButton("fileBackBtn", tr("File")));
    outer->addLayout(row);

    auto* label2 = new QLabel(tr("Bounding Boxes:"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    outer->addWidget(label2);
    row = new QHBoxLayout;
    // Boxes are numbered from 1 while the list counts from 0: the button for box 3 is
    // m_selectors.at(2).
    for (int n = 1; n <= PreviewWin::BoxCount; ++n) {
        // The temporary Latin-1 array lives until the end of this statement, long enough for
        // addButton() to copy the name.
        QPushButton* b = addButton(QStringLiteral("customPreset%1").arg(n).toLatin1().constData(), QString::number(n));
        m_selectors.append(b);
        row->addWidget(b);
        // n is captured by value, so each button keeps its own number after the loop has moved on.
        connect(b, &QPushButton::clicked, this, [this, n] { selectCustomPreset(n); });
    }
    outer->addLayout(row);
    row = new QHBoxLayout;
    row->addWidget(addButton("showCrossHairBtn", tr("Show CrossHair")));
    row->addWidget(addButton("showCenterDiamondBtn", tr("Show Center Diamond")));
    row->addWidget(addButton("removeCenterBtn", tr("Remove")));
    outer->addLayout(row);
    row = new QHBoxLayout;
    row->addWidget(addButton("setPresetBtn", tr("Set Preset")));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("presetTitleLabel"));
    row->addWidget(m_title);
    outer->addLayout(row);
    row = new QHBoxLayout;
    row->addWidget(addButton("defaultBtn", tr("Default")));
    row->addWidget(addButton("chooseColorBtn", tr("Choose Color")));
    row->addWidget(addButton("snapShotBoxBtn", tr("Take a SnapShot")));
    outer->addLayout(row);
    outer->addWidget(addButton("resetBtn", tr("Reset all custom presets")));
    outer->addWidget(addButton("showHidePictureInPicture", tr("Show/Hide PictureInPicture Box")));
    outer->addWidget(addButton("showHideCurBox", tr("Show/Hide Current Bounding Box")));
    outer->addWidget(addButton("showHideBoxes", tr("Show/Hide Bounding Boxes")));
    outer->addStretch();

    // Looks the button up by object name, so this must run after the rows above are built. The
    // names are plain strings: one that matches no button still compiles, and Qt only warns at run
    // time that the sender is null. Rename a button in both places.
    auto wire = [this](const char* name, void (BoundingBoxSettings::*slot)()) {
        connect(findChild<QPushButton*>(QLatin1String(name)), &QPushButton::clicked, this, slot);
    };
    wire("snapShotBackBtn", &BoundingBoxSettings::takeSnapShotForBackground);
    wire("fileBackBtn", &BoundingBoxSettings::uploadFileForBackground);
    wire("snapShotBoxBtn", &BoundingBoxSettings::takeSnapShotForBoundingBox);
    wire("defaultBtn", &BoundingBoxSettings::defaultForBoundingBox);
    wire("setPresetBtn", &BoundingBoxSettings::setCustomPreset);
    wire("showCrossHairBtn", &BoundingBoxSettings::showCrossHair);
    wire("showCenterDiamondBtn", &BoundingBoxSettings::showCenterDiamond);
    wire("removeCenterBtn", &BoundingBoxSettings::removeCenter);
    wire("resetBtn", &BoundingBoxSettings::resetAllBoxes);
    wire("chooseColorBtn", &BoundingBoxSettings::chooseColor);
    wire("showHidePictureInPicture", &BoundingBoxSettings::showHidePictureInPicture);
    wire("showHideCurBox", &BoundingBoxSettings::showHideCurrentBoundingBox);
    wire("showHideBoxes", &BoundingBoxSettings::showHideBoundingBoxes);
}

// The dialog becomes the parent and deletes the button, but placing it in a layout is left to the
// caller.
QPushButton* BoundingBoxSettings::addButton(const char* name, const QString& text)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the title field would
    // then click one of them.
    b->setAutoDefault(false);
    return b;
}

// Changes the look only: m_selected keeps its value, so the actions still go to the box chosen
// last.
void BoundingBoxSettings::setDefaultColor()
{
    for (QPushButton* b : qAsConst(m_selectors))
        b->setStyleSheet(QLatin1String(NormalStyle));
}

// Expects n from 1 to PreviewWin::BoxCount, as it indexes the list with n - 1. All buttons are set
// back first, so that just one is framed. No signal goes out; the choice is read through
// selectedBox() or travels with the next action.
void BoundingBoxSettings::selectCustomPreset(int n)
{
    setDefaultColor();
    m_selected = n;
    m_selectors.at(n - 1)->setStyleSheet(QLatin1String(SelectedStyle));
}

void BoundingBoxSettings::takeSnapShotForBackground() { emit takeSnapShotForBackgroundClicked(); }

void BoundingBoxSettings::uploadFileForBackground() { emit uploadFileForBackgroundClicked(); }

// No button in the dialog leads here; as a public slot it is there for callers outside.
void BoundingBoxSettings::useLiveVideoForBackground() { emit useLiveVideoForBackgroundClicked(); }

void BoundingBoxSettings::takeSnapShotForBoundingBox()
{
    // m_selected is -1 until a numbered button is clicked, and box numbers start at 1, so the
    // click is ignored until then.
    if (m_selected > 0)
        emit takeSnapShotForBoundingBoxClicked(m_selected);
}

void BoundingBoxSettings::defaultForBoundingBox()
{
    if (m_selected > 0)
        emit defaultForBoundingBoxClicked(m_selected);
}

void BoundingBoxSettings::setCustomPreset()
{
    // A preset without a title is not stored: the operator is asked for one instead.
    if (m_title->text().isEmpty()) {
        // The title is checked before the selection, so this message appears even when no box is
        // selected.
        PreviewWin::showMessage(tr("Please enter preset title"));
        return;
    }
    // The field is not cleared afterwards, so the same title is offered for the next box.
    if (m_selected > 0)
        emit setCustomPresetClicked(m_selected, m_title->text());
}

void BoundingBoxSettings::showCrossHair()
{
    if (m_selected > 0)
        emit showCrossHairClicked(m_selected);
}

void BoundingBoxSettings::showCenterDiamond()
{
    if (m_selected > 0)
        emit showCenterDiamondClicked(m_selected);
}

void BoundingBoxSettings::removeCenter()
{
    if (m_selected > 0)
        emit removeCenterClicked(m_selected);
}

// Concerns every box, so it goes out without a number and leaves the selection as it is.
void BoundingBoxSettings::resetAllBoxes() { emit resetAllBoxesClicked(); }

// Only the box number is sent: picking the colour is up to whoever receives the signal.
void BoundingBoxSettings::chooseColor()
{
    if (m_selected > 0)
        emit chooseColorClicked(m_selected);
}

void BoundingBoxSettings::showHidePictureInPicture() { emit showHidePictureInPictureClicked(); }

// The dialog does not track whether the box is visible, so the same signal serves for showing and
// hiding.
void BoundingBoxSettings::showHideCurrentBoundingBox()
{
    if (m_selected > 0)
        emit showHideCurrentBoundingBoxClicked(m_selected);
}

void BoundingBoxSettings::showHideBoundingBoxes() { emit showHideBoundingBoxesClicked(); }
