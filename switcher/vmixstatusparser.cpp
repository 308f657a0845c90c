#include "switcher/vmixstatusparser.h"

#include <QVector>
#include <QXmlStreamReader>

namespace {
enum Flag { NoFlag = -1, Streaming, Recording, PlayList, FlagCount };

Flag flagOf(const QStringRef& name)
{
    if (name == QLatin1String("streaming"))
        return Streaming;
    if (name == QLatin1String("recording"))
        return Recording;
    if (name == QLatin1String("playList"))
        return PlayList;
    return NoFlag;
}

struct OpenElement
{
    Flag flag;
    QString text;
};
} // namespace

VMixStatus VMixStatusParser::parse(const QByteArray& document)
{
    VMixStatus status;
    QXmlStreamReader xml(document);
    QVector<OpenElement> open;
    QString flagText[FlagCount];

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            xml.raiseError(QStringLiteral("document type declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= maxDepth) {
                xml.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            const bool belowRoot = !open.isEmpty();
            const QStringRef name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (belowRoot && name == QLatin1String("input")) {
                status.inputs.append({attributes.value(QLatin1String("title")).toString(),
                                      attributes.value(QLatin1String("key")).toString(),
                                      attributes.value(QLatin1String("volume")).toString(),
                                      attributes.value(QLatin1String("muted")) == QLatin1String("True")});
            } else if (belowRoot && name == QLatin1String("master")) {
                status.hasMaster = true;
                bool number = false;
                status.masterVolume = attributes.value(QLatin1String("volume")).toDouble(&number);
                if (!number)
                    status.masterVolume = 0.0;
                status.masterMuted = attributes.value(QLatin1String("muted")) == QLatin1String("True");
            }
            open.append({belowRoot ? flagOf(name) : NoFlag, QString()});
            break;
        }
        case QXmlStreamReader::Characters:
            // An element's text is all the text inside it, also that of its children.
            for (OpenElement& element : open)
                if (element.flag != NoFlag)
                    element.text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (!open.isEmpty()) {
                const OpenElement element = open.takeLast();
                if (element.flag != NoFlag)
                    flagText[element.flag] = element.text;
            }
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        return {};

    status.wellFormed = true;
    status.streaming = flagText[Streaming] == QLatin1String("True");
    status.recording = flagText[Recording] == QLatin1String("True");
    status.playListOn = flagText[PlayList] == QLatin1String("True");
    return status;
}
