/*
 * Gives the whole application its dark look through one style sheet and one palette colour.
 * styleSheet() only builds the text; apply() installs it on the application together with the
 * palette, so it reaches every window rather than one widget tree. A widget that sets a style
 * sheet of its own overrides these rules for the properties it names. Nothing is stored here
 * between calls.
 */
#include "ui/darkstyle.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace DarkStyle {

// Order matters: of equally specific rules the later wins, so a button both hovered and pressed
// takes the pressed colours, and disabled comes last. Type selectors also match subclasses, so
// QAbstractSpinBox covers every spin box. PresetSettingDlg, PreviewWin and BoundingBoxSettings are
// matched by class name; renaming such a class silently loses its padding. The rules for a
// QLineEdit inside a combo or spin box remove the second frame it would otherwise draw. Sizes
// depend on each other: a radio indicator is 14 + 2 * 2 = 18px across, so its 9px radius makes a
// circle.
QString styleSheet()
{
    // Text colours are chosen against their backgrounds: white on the #666666 buttons (5.7:1),
    // dark text on the light hover (11:1), grey on dark for what is disabled (5:1 or more).
    return QStringLiteral(R"(
QMainWindow, QDialog {
    background : #333333;
}
QWidget#centralWidget {
    background : #333333;
}
QLabel, QRadioButton, QCheckBox, QGroupBox {
    color : white;
}
QLabel:disabled, QRadioButton:disabled, QCheckBox:disabled, QGroupBox:disabled {
    color : #a6a6a6;
}
QMainWindow QGroupBox {
    margin-top : 2ex;
    border-radius : 5px;
    padding : 8px;
    padding-top : 17px;
    border : 2px outset #1f1f1f;
}
QMainWindow QGroupBox::title {
    subcontrol-origin : margin;
    subcontrol-position : top left;
    left : 10px;
    padding : 0px 3px;
}
QToolTip {
    color : #111111;
    background : #f5f5f5;
    border : 1px solid #1f1f1f;
    padding : 2px;
}
QMenuBar {
    background : #666666;
    color : white;
    border-bottom : 1px outset #222222;
}
QMenuBar::item {
    background : transparent;
}
QMenuBar::item:selected, QMenuBar::item:pressed {
    background : #c9c9c9;
    color : #111111;
}
QMenu {
    background : #4a4a4a;
    color : white;
    border : 1px solid #1f1f1f;
}
QMenu::item:selected {
    background : #c9c9c9;
    color : #111111;
}
QStatusBar {
    background : #666666;
    color : white;
    border-top : 1px outset #222222;
}
QPushButton {
    color : white;
    background : #666666;
    padding : 5px;
    border-radius : 3px;
}
QPushButton:hover {
    color : #111111;
    background : #c9c9c9;
}
QPushButton:pressed {
    color : white;
    background : #474747;
}
QPushButton:disabled {
    color : #c0c0c0;
    background : #404040;
}
PresetSettingDlg QPushButton {
    padding : 8px;
}
PreviewWin QPushButton {
    padding : 4px 8px;
}
BoundingBoxSettings QPushButton {
    padding : 6px;
}
QLineEdit {
    color : white;
    background : #111111;
    padding : 3px;
    border-radius : 3px;
    border : 1px solid white;
}
QLineEdit:disabled {
    color : #999999;
    border-color : #999999;
}
QComboBox {
    color : white;
    background : #111111;
    padding : 3px;
    min-width : 40px;
    border-radius : 3px;
}
QComboBox:disabled, QAbstractSpinBox:disabled {
    color : #999999;
}
QComboBox QAbstractItemView {
    background : black;
    color : white;
    selection-background-color : #c9c9c9;
    selection-color : #111111;
}
QAbstractSpinBox {
    color : white;
    background : #111111;
    padding : 2px;
}
QComboBox QLineEdit, QAbstractSpinBox QLineEdit {
    border : none;
    padding : 0px;
    background : transparent;
}
QAbstractItemView, QTextEdit, QPlainTextEdit {
    color : white;
    background : #111111;
    selection-background-color : #c9c9c9;
    selection-color : #111111;
}
QHeaderView::section {
    color : white;
    background : #4a4a4a;
    padding : 2px;
    border : none;
}
QSlider::groove:horizontal {
    height : 6px;
    background : #111111;
    border-radius : 3px;
}
QSlider::handle {
    background : grey;
    width : 14px;
    margin : -5px 0px;
    border-radius : 3px;
}
QSlider::handle:hover {
    background : #c9c9c9;
}
QSlider::handle:pressed {
    background : #474747;
}
QRadioButton::indicator, QCheckBox::indicator {
    width : 14px;
    height : 14px;
    border : 2px solid #c9c9c9;
    background : #111111;
}
QRadioButton::indicator {
    border-radius : 9px;
}
QRadioButton::indicator:hover, QCheckBox::indicator:hover {
    border-color : white;
}
QCheckBox::indicator:checked {
    border-color : white;
    background : white;
}
QRadioButton::indicator:checked {
    border-color : white;
    background : qradialgradient(cx : 0.5, cy : 0.5, radius : 0.5, fx : 0.5, fy : 0.5,
                                 stop : 0 white, stop : 0.6 white, stop : 0.7 #111111, stop : 1 #111111);
}
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled {
    border-color : #808080;
}
QCheckBox::indicator:checked:disabled {
    background : #c9c9c9;
}
QRadioButton::indicator:checked:disabled {
    background : qradialgradient(cx : 0.5, cy : 0.5, radius : 0.5, fx : 0.5, fy : 0.5,
                                 stop : 0 #c9c9c9, stop : 0.6 #c9c9c9, stop : 0.7 #111111, stop : 1 #111111);
}
)");
}

// Needs the application object to exist. Starting from the current palette keeps every other
// colour role as it was.
void apply(QApplication& app)
{
    // A style sheet colours a line edit's text but not its placeholder, which would stay dark on #111111.
    QPalette palette = app.palette();
    // Without a colour group this sets the active, inactive and disabled placeholder alike, in the
    // same grey the sheet gives a disabled line edit's text.
    palette.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    // palette() returned a copy, so the change takes effect only once it is handed back.
    app.setPalette(palette);
    // Replaces any sheet the application had instead of adding to it; extra application-wide rules
    // belong in styleSheet().
    app.setStyleSheet(styleSheet());
}

} // namespace DarkStyle
