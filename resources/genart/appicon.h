#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class QImage;

// The application icon, square, at `size` pixels.
QImage renderAppIcon(int size);
// The same icon as an SVG document, for the scalable icon theme folder.
QByteArray appIconSvg();
// Writes the icon theme tree under `folder`: hicolor/<N>x<N>/apps/camvela.png for each size and
// hicolor/scalable/apps/camvela.svg. False, with `error` set, when a file cannot be written.
bool writeAppIcons(const QString& folder, const QVector<int>& sizes, QString* error);
