#include "ui/appmessage.h"

#include "base/logcategories.h"
#include "ui/noticebar.h"

#include <QPointer>

namespace {

QPointer<NoticeBar>& notice()
{
    static QPointer<NoticeBar> bar;
    return bar;
}

// Only the newest: a newer message takes the place of the older one, as it does in the notice.
QString& waiting()
{
    static QString text;
    return text;
}

} // namespace

void showAppMessage(const QString& text)
{
    qCWarning(lcApp).noquote() << text;
    if (notice())
        notice()->showNotice(text);
    else
        waiting() = text;
}

void setAppMessageNotice(NoticeBar* bar)
{
    notice() = bar;
    if (bar && !waiting().isEmpty()) {
        bar->showNotice(waiting());
        waiting().clear();
    }
}
