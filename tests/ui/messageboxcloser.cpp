/*
 * An application-wide event filter notes each message box as it shows and accepts it, and ties
 * itself to notice bars so that their notices are recorded too.
 */
#include "tests/ui/messageboxcloser.h"

#include "ui/noticebar.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>

MessageBoxCloser::MessageBoxCloser()
{
    qApp->installEventFilter(this);
    // Bars that already exist may get no further event before their first notice; UniqueConnection
    // keeps the filter from connecting them again.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* bar = qobject_cast<NoticeBar*>(widget))
            connect(bar, &NoticeBar::shown, this, &MessageBoxCloser::recordNotice, Qt::UniqueConnection);
    }
}

MessageBoxCloser::~MessageBoxCloser() { qApp->removeEventFilter(this); }

bool MessageBoxCloser::eventFilter(QObject* watched, QEvent* event)
{
    // A notice bar gets its first events (children added, polish) long before its first notice.
    if (auto* bar = qobject_cast<NoticeBar*>(watched))
        connect(bar, &NoticeBar::shown, this, &MessageBoxCloser::recordNotice, Qt::UniqueConnection);
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            m_texts.append(box->windowTitle() + QLatin1Char('|') + box->text());
            // Accepting waits until the show event is over; the call is dropped if the box dies
            // first.
            QTimer::singleShot(0, box, &QMessageBox::accept);
        }
    }
    return QObject::eventFilter(watched, event);
}
