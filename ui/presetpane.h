#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class CameraHub;
class PresetController;
class QCheckBox;
class QPushButton;
class QRadioButton;

namespace Ui {
class PresetPane;
}

// The nine preset buttons with the Set/Recall switch and the box that stores exposure with a
// preset; buttons 1 to 6 show the snapshot taken when their preset was stored.
class PresetPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 9;
    static constexpr int PictureButtonCount = 6;

    explicit PresetPane(CameraHub* hub, QWidget* parent = nullptr);
    ~PresetPane() override;

    QPushButton* button(int presetNum) const { return m_buttons[presetNum - 1]; }
    // In preset mode every preset button wears this frame, so a click that stores is not taken for a recall.
    static const QString SetModeMark;
    // The row of the Set and Recall buttons has room on its right; the window puts other controls there.
    void addToModeRow(QWidget* widget);

    // A preset button: recalls, or in preset mode stores and asks for a name.
    void onMemClicked(int presetNum);
    void loadPresetTitleByCamera();

private:
    PresetController* presets() const;
    void showSnapshot(int presetNum);
    void showMode(bool presetModeActive);
    void showName(int presetNum, const QString& name);
    // The button's own style (height, snapshot) plus the preset-mode frame while that mode is on.
    void restyle(int presetNum);

    CameraHub* m_hub;
    std::unique_ptr<Ui::PresetPane> ui;
    QPushButton* m_buttons[ButtonCount] = {};
    QString m_baseStyles[ButtonCount];
    bool m_storing = false;
    QRadioButton* m_presetMode = nullptr;
    QRadioButton* m_recallMode = nullptr;
    QCheckBox* m_storeExposure = nullptr;
};
