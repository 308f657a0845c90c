#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every message sent to Qt's debug log while it lives (and still forwards them).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList messages() const;
    QString joined() const { return messages().join(QLatin1Char('\n')); }
    bool contains(const QString& text) const { return joined().contains(text); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    QtMessageHandler m_previous = nullptr;
};
