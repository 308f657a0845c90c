#include "switcher/vmixstatusparser.h"

#include <QVector>
#include <QXmlStreamReader>

namespace {
enum Flag { NoFlag = -1, Streaming, Recording, PlayList, Active, Preview, FlagCount };

Flag flagOf(const QStringRef& name)
{
    if (name == QLatin1String("streaming"))
        return Streaming;
    if (name == QLatin1String("recording"))
        return Recording;
    if (name == QLatin1String("playList"))
        return PlayList;
    if (name == QLatin1String("active"))
        return Active;
    if (name == QLatin1String("preview"))
        return Preview;
    return NoFlag;
}

// An input number as vMix writes it; anything else names no input.
int inputNumber(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number > 0 ? number : 0;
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
                                      attributes.value(QLatin1String("muted")) == QLatin1String("True"),
                                      inputNumber(attributes.value(QLatin1String("number")).toString())});
            } else if (belowRoot && name == QLatin1String("master")) {
                status.hasMaster = true;
                bool number = false;
                status.masterVolume = attributes.value(QLatin1String("volume")).toDouble(&number);
                if (!number)
                    status.masterVolume = 0.0;
                status.masterMuted = attributes.value(QLatin1String("muted")) == QLatin1String("True");
            }
            Flag flag = belowRoot ? flagOf(name) : NoFlag;
            // Further mixes carry an active and preview of their own; only the main output's count.
            if ((flag == Active || flag == Preview) && open.size() != 1)
                flag = NoFlag;
            open.append({flag, QString()});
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
    status.active = inputNumber(flagText[Active]);
    status.preview = inputNumber(flagText[Preview]);
    return status;
}
