/*
 * Appends each message as one newline-terminated line and reports whether the whole line was
 * accepted. No handle stays open between calls, so append can be const.
 */
#include "control/applog.h"

#include "base/appsettings.h"

#include <QFile>

AppLog::AppLog(const QString& path)
    : m_path(path)
{ }

QString AppLog::defaultPath() { return AppSettings::dataFolder() + QStringLiteral("/app.log"); }

bool AppLog::append(const QString& message) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray line = message.toUtf8();
    line.append('\n');
    const bool written = file.write(line) == line.size();
    file.flush();
    file.close();
    return written;
}
