/*
 * Draws the application icon from one list of vector shapes and writes it out as a hicolor icon
 * theme tree. The same shapes feed both outputs: a scalable SVG built as text, and a PNG painted
 * at each requested size. Both work in a square of DesignSize units, so shape coordinates must
 * stay within 0 to 32. Writing starts with the SVG and stops at the first failure, leaving the
 * files already written in place.
 */
#include "appicon.h"

#include "wordmark.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

namespace {

const qreal DesignSize = 32;
const char* const IconName = "camvela";

QByteArray number(qreal value)
{
    // Three fixed decimals guarantee a point, so chopping zeros cannot eat into the whole part: 10
    // goes "10.000", "10.", "10".
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative such as -0.0001 rounds to "-0.000" and is trimmed to "-0".
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray svgPathData(const QPainterPath& path)
{
    QByteArray data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            data += 'M';
        } else if (e.isLineTo()) {
            data += 'L';
        } else if (e.isCurveTo()) {
            // A cubic curve is this element and the two data elements after it.
            data += 'C';
            for (int k = 0; k < 2; ++k) {
                const QPainterPath::Element c = path.elementAt(i + k);
                data += number(c.x) + ' ' + number(c.y) + ' ';
            }
            // Now on the end point; the loop's own increment then moves past the curve.
            i += 2;
            const QPainterPath::Element end = path.elementAt(i);
            data += number(end.x) + ' ' + number(end.y);
            continue;
        }
        data += number(e.x) + ' ' + number(e.y);
    }
    return data;
}

bool save(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Without a successful commit, QSaveFile leaves any existing file at the path untouched.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

QImage renderAppIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(size / DesignSize, size / DesignSize);
    for (const IconShape& shape : appIconShapes()) {
        painter.setBrush(shape.colour);
        painter.drawPath(shape.path);
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray appIconSvg()
{
    const QByteArray size = number(DesignSize);
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + ' ' + size + "\">\n";
    for (const IconShape& shape : appIconShapes()) {
        // Written out because SVG defaults to nonzero, while QPainterPath defaults to odd-even.
        const QByteArray rule = shape.path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd";
        svg += "  <path fill=\"" + shape.colour.name().toLatin1() + "\" fill-rule=\"" + rule + "\" d=\""
            + svgPathData(shape.path) + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool writeAppIcons(const QString& folder, const QVector<int>& sizes, QString* error)
{
    const QDir out(folder);
    const QString svgDir = QStringLiteral("hicolor/scalable/apps");
    if (!out.mkpath(svgDir) || !save(out.filePath(svgDir + QLatin1Char('/') + IconName + ".svg"), appIconSvg())) {
        *error = out.filePath(svgDir);
        return false;
    }
    for (int size : sizes) {
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        const QString path = out.filePath(dir + QLatin1Char('/') + IconName + ".png");
        // A size of 0 or less fails here, before its folder is made.
        if (size <= 0 || !out.mkpath(dir) || !renderAppIcon(size).save(path, "PNG")) {
            *error = path;
            return false;
        }
    }
    return true;
}
