#pragma once

#include <QString>
#include <QWidget>

// A pane reaches its widgets by their object names, below the part of the window it owns.
template<typename T> T* paneChild(QWidget* root, const char* name)
{
    T* widget = root->findChild<T*>(QString::fromLatin1(name));
    Q_ASSERT_X(widget, "paneChild", name);
    return widget;
}
