#include "ui/appmessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

void showAppMessage(const QString& text)
{
    // Modal but without a nested event loop, and one at a time: a newer message takes the place of
    // the box still open instead of stacking boxes (and loops) on top of each other.
    static QPointer<QMessageBox> shown;
    if (shown)
        shown->accept();
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Camvela App"));
    box->setText(text);
    box->setModal(true);
    shown = box;
    box->show();
}
