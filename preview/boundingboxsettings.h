/*
 * Declares a dialog whose private slots take the clicks and whose signals carry the request out,
 * with a box number where one box is concerned. Its lasting state is the selection, the list of
 * numbered buttons and the title field.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;

// The "Image Preview Map" dialog: keeps which box is selected and turns button presses into
// signals; the main window carries them out for the current camera.
class BoundingBoxSettings : public QDialog
{
    Q_OBJECT

public:
    explicit BoundingBoxSettings(QWidget* parent = nullptr);

    // Gives -1 until a box is chosen, then its number counted from 1; nothing sets it back to -1.
    int selectedBox() const { return m_selected; }
    void setDefaultColor();

signals:
    void takeSnapShotForBackgroundClicked();
    void uploadFileForBackgroundClicked();
    void useLiveVideoForBackgroundClicked();
    void takeSnapShotForBoundingBoxClicked(int customPreset);
    void defaultForBoundingBoxClicked(int customPreset);
    // The title is never empty here: the slot asks for one before it emits.
    void setCustomPresetClicked(int customPreset, const QString& title);
    void showCrossHairClicked(int customPreset);
    void showCenterDiamondClicked(int customPreset);
    void removeCenterClicked(int customPreset);
    void resetAllBoxesClicked();
    void chooseColorClicked(int customPreset);
    void showHidePictureInPictureClicked();
    void showHideCurrentBoundingBoxClicked(int customPreset);
    void showHideBoundingBoxesClicked();

public slots:
    void useLiveVideoForBackground();

private slots:
    void selectCustomPreset(int n);
    void takeSnapShotForBackground();
    void uploadFileForBackground();
    void takeSnapShotForBoundingBox();
    void defaultForBoundingBox();
    void setCustomPreset();
    void showCrossHair();
    void showCenterDiamond();
    void removeCenter();
    void resetAllBoxes();
    void chooseColor();
    void showHidePictureInPicture();
    void showHideCurrentBoundingBox();
    void showHideBoundingBoxes();

private:
    QPushButton* addButton(const char* name, const QString& text);

    int m_selected = -1;
    // In box order, with box n at index n - 1; the buttons belong to the dialog as child widgets.
    QList<QPushButton*> m_selectors;
    QLineEdit* m_title = nullptr;
};
