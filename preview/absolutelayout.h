#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>

// Places every item at its own offset from the centre of the laid-out area, at its preferred size,
// so the map keeps its arrangement when the window is resized.
class AbsoluteLayout : public QLayout
{
    Q_OBJECT

public:
    explicit AbsoluteLayout(QWidget* parent = nullptr);
    ~AbsoluteLayout() override;

    void addWidget(QWidget* widget, const QPoint& offset);
    void addItem(QLayoutItem* item) override;
    void setPosition(int index, const QPoint& offset);
    QPoint position(int index) const;

    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry
    {
        QLayoutItem* item;
        QPoint offset;
    };
    QList<Entry> m_entries;
};

// Tells the parent's absolute layout that a widget moved, so the next re-layout keeps the place.
void reportMoveToLayout(QWidget* widget, int index);
