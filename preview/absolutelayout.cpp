/*
 * Keeps a list of items with offsets from the centre and turns them into positions on each layout
 * pass. A widget moved by other code is reported back through reportMoveToLayout(), which does the
 * reverse sum.
 */
#include "preview/absolutelayout.h"

#include <QWidget>

AbsoluteLayout::AbsoluteLayout(QWidget* parent)
    : QLayout(parent)
{ }

AbsoluteLayout::~AbsoluteLayout()
{
    // The layout owns its items, so they are deleted here; deleting a QWidgetItem leaves its
    // widget alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void AbsoluteLayout::addWidget(QWidget* widget, const QPoint& offset)
{
    addChildWidget(widget);
    m_entries.append({new QWidgetItem(widget), offset});
    invalidate();
}

void AbsoluteLayout::addItem(QLayoutItem* item)
{
    m_entries.append({item, QPoint(0, 0)});
    invalidate();
}

// Only stores the offset; it takes effect at the next setGeometry().
void AbsoluteLayout::setPosition(int index, const QPoint& offset)
{
    if (index >= 0 && index < m_entries.size())
        m_entries[index].offset = offset;
}

QPoint AbsoluteLayout::position(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).offset : QPoint();
}

int AbsoluteLayout::count() const { return m_entries.size(); }

QLayoutItem* AbsoluteLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem* AbsoluteLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    return m_entries.takeAt(index).item;
}

QSize AbsoluteLayout::sizeHint() const { return QSize(640, 360); }

QSize AbsoluteLayout::minimumSize() const { return QSize(0, 0); }

void AbsoluteLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    for (const Entry& e : qAsConst(m_entries)) {
        // The offset places the item's top-left corner: in an 800 by 600 area, (-100, 50) gives
        // (300, 350).
        const int x = rect.width() / 2 + e.offset.x();
        const int y = rect.height() / 2 + e.offset.y();
        e.item->setGeometry(QRect(QPoint(x, y), e.item->sizeHint()));
    }
}

// The index must be the widget's place in the layout, as nothing checks that the two belong
// together.
void reportMoveToLayout(QWidget* widget, int index)
{
    QWidget* parent = widget->parentWidget();
    if (!parent)
        return;
    if (auto* layout = qobject_cast<AbsoluteLayout*>(parent->layout()))
        layout->setPosition(index, widget->pos() - QPoint(parent->width() / 2, parent->height() / 2));
}
