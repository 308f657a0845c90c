#include "camera/visca/deviceconfparser.h"

namespace {

constexpr int DeviceNameLine = 0;
constexpr int SerialNumberLine = 5;

std::optional<QString> valueOf(QString line)
{
    // Pages with CRLF line ends would otherwise leave the carriage return in the value.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const QStringList parts = line.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    return QString(parts.at(1)).remove(QLatin1Char('"'));
}

} // namespace

DeviceConfParser::Result DeviceConfParser::parse(const QByteArray& body)
{
    // Some cameras pad the page with zero bytes; the text ends at the first one.
    const int end = body.indexOf('\0');
    const QStringList lines = splitLines(QString::fromUtf8(end < 0 ? body : body.left(end)));

    Result result;
    if (lines.size() > DeviceNameLine)
        result.deviceName = valueOf(lines.at(DeviceNameLine));
    if (lines.size() > SerialNumberLine)
        result.serialNumber = valueOf(lines.at(SerialNumberLine));
    return result;
}

QStringList DeviceConfParser::splitLines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}
