#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// The window's line for errors the operator should see: one message at a time (a newer one takes
// the place of the older), closed with its button. It sits in the window's layout, so it never
// covers a control and never takes the input away from the rest of the window.
class NoticeBar : public QFrame
{
    Q_OBJECT

public:
    explicit NoticeBar(QWidget* parent = nullptr);
    ~NoticeBar() override;

    // cameraNum: the camera (1-8) whose link failed, so that its connection closes the notice; 0 for
    // a message that stays until dismissed or replaced.
    void showNotice(const QString& text, int cameraNum = 0);
    // Closes the notice, as its button does.
    void dismiss();
    // Closes the notice when it is about that camera: what it said no longer holds.
    void dismissFor(int cameraNum);
    QString text() const;
    int cameraNum() const { return m_cameraNum; }

signals:
    void shown(const QString& text);

private:
    QLabel* m_text = nullptr;
    QPushButton* m_dismiss = nullptr;
    int m_cameraNum = 0;
};
