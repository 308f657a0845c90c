#include "appicon.h"
#include "artcatalog.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>

// Draws the application's pictures and the resource file that lists them.
// No QGuiApplication: nothing here uses fonts or a platform, and the build runs it under the sanitizers.

namespace {

const char* const Prefix = "/camvela-assets/img";

bool writeQrc(const QString& path, const QVector<Picture>& pictures)
{
    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"";
    qrc += Prefix;
    qrc += "\">\n";
    for (const Picture& picture : pictures) {
        const QByteArray name = picture.fileName.toUtf8();
        qrc += "    <file alias=\"" + name + "\">img/" + name + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(qrc) == qrc.size() && file.commit();
}

// A contact sheet for judging the artwork by eye: every picture magnified, then at the size the window shows.
QImage previewSheet(const QVector<Picture>& pictures, const QVector<QImage>& images)
{
    const int margin = 16;
    const int zoom = 3;
    const int sheetWidth = 1560;
    QImage sheet(sheetWidth, 1200, QImage::Format_ARGB32);
    sheet.fill(QColor(0x33, 0x33, 0x33));
    QPainter p(&sheet);
    int x = margin;
    int y = margin;
    int rowHeight = 0;
    const auto place = [&](const QImage& image, QSize shown) {
        if (x + shown.width() > sheetWidth - margin) {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        p.drawImage(QRect(QPoint(x, y), shown), image);
        x += shown.width() + margin;
        rowHeight = qMax(rowHeight, shown.height());
    };
    for (const QImage& image : images)
        place(image, image.size() * (image.height() > image.width() ? zoom : 1));
    // As the window shows them: each button's normal face, the logo in its 205 x 28 label.
    x = sheetWidth;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures.at(i);
        const int normal = picture.faces.indexOf(FaceState::Normal);
        if (normal < 0) {
            place(images.at(i), images.at(i).size() / 2);
        } else {
            const QImage face
                = images.at(i).copy(QRect(QPoint(0, normal * picture.faceSize.height()), picture.faceSize));
            place(face, face.size());
        }
    }
    p.end();
    return sheet.copy(0, 0, sheetWidth, y + rowHeight + margin);
}

// The browser remote's pictures go to a folder of their own; the web build lists them in its resource file.
int writeWebPictures(const char* folder)
{
    const QDir out(QString::fromLocal8Bit(folder));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", folder);
        return 1;
    }
    for (const Picture& picture : webPictureCatalog()) {
        const QString path = out.filePath(picture.fileName);
        if (!renderPicture(picture).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

// The desktop's icon theme tree, at the pixel sizes the build asks for plus the scalable one.
int writeIcons(int argc, char* argv[])
{
    QVector<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    QString error;
    if (!writeAppIcons(QString::fromLocal8Bit(argv[2]), sizes, &error)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--web") == 0)
        return writeWebPictures(argv[2]);
    if (argc >= 3 && qstrcmp(argv[1], "--icons") == 0)
        return writeIcons(argc, argv);
    if (argc != 2 && !(argc == 4 && qstrcmp(argv[2], "--preview") == 0)) {
        std::fprintf(
            stderr, "usage: %s <output folder> [--preview <sheet.png>] | --web <folder> | --icons <folder> <size>...\n",
            argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("img"))) {
        std::fprintf(stderr, "cannot create %s/img\n", argv[1]);
        return 1;
    }

    const QVector<Picture> pictures = pictureCatalog();
    QVector<QImage> images;
    for (const Picture& picture : pictures) {
        images << renderPicture(picture);
        const QString path = out.filePath(QStringLiteral("img/") + picture.fileName);
        if (!images.last().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!writeQrc(out.filePath(QStringLiteral("camvela_img.qrc")), pictures)) {
        std::fprintf(stderr, "cannot write the resource file in %s\n", argv[1]);
        return 1;
    }
    if (argc == 4 && !previewSheet(pictures, images).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
