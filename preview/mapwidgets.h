#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class AppSettings;
class CameraWrapper;
class QFrame;
class QLabel;

// A full-size layer of the preview: the video layer (1) or the background-picture layer (2).
class AbsBack : public QWidget
{
    Q_OBJECT

public:
    AbsBack(QWidget* parent, int layer);
    // The frame a player draws into, or whose style sheet shows a picture.
    QFrame* getBackWidget() const { return m_back; }
    int layer() const { return m_layer; }

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    int m_layer;
    QFrame* m_back;
};

// One of the nine labelled boxes of the map: a click recalls its preset, a drag moves it and
// stores the new place for the current camera.
class BoundingBox : public QWidget
{
    Q_OBJECT

public:
    BoundingBox(QWidget* parent, AppSettings* settings);

    void setBoxNumber(int n);
    int boxNumber() const { return m_boxNumber; }
    void setBoxTitle(const QString& title);
    QString boxTitle() const;
    void addCrossHair();
    void addCenterDiamond();
    void removeCenter();
    QString centerText() const;
    void setBackgroundImage(const QString& path);
    void setBackgroundImageDefault();
    void setBackColor(const QColor& colour);
    QString backStyle() const;
    void setCurCamId(const QString& id) { m_camId = id; }

signals:
    void presetClicked(int presetNum);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    AppSettings* m_settings;
    int m_boxNumber = -1;
    QString m_camId;
    bool m_pressed = false;
    QPoint m_pressOffset;
    QWidget* m_backWidget;
    QLabel* m_number;
    QLabel* m_name;
    QLabel* m_center;
};

// The small draggable frame the second player draws into.
class PictureInPicture : public QWidget
{
    Q_OBJECT

public:
    static constexpr int LayoutIndex = 11;

    PictureInPicture(QWidget* parent, AppSettings* settings);
    void setCurrentCamera(CameraWrapper* camera) { m_camera = camera; }
    QFrame* getPictureInPictureFrame() const { return m_frame; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    AppSettings* m_settings;
    CameraWrapper* m_camera = nullptr;
    QPoint m_pressOffset;
    QFrame* m_frame;
};
