#include "ui/appmessage.h"

#include <QMessageBox>

void showAppMessage(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Camvela App"));
    box.setText(text);
    box.exec();
}
