/*
 * Checks the pictures built into the resources against one table that gives each name, size, face
 * count and face order. The data functions turn table rows into test rows, and each test loads its
 * picture afresh and cuts it into equal faces stacked top to bottom. The two sprite tests take
 * only the rows with more than one face. The last two tests stand apart from the rows: one
 * compares the table with the folder's listing, the other checks the background tile, which the
 * table leaves out.
 */
#include <QDir>
#include <QImage>
#include <QTest>

// The pictures come from the resources linked through camvela_core, exactly as the window loads them.
class TestArtwork : public QObject
{
    Q_OBJECT

private slots:
    void pictureHasItsGeometry_data();
    void pictureHasItsGeometry();
    void spriteFacesDiffer_data();
    void spriteFacesDiffer();
    void spriteFacesFollowTheButtonsStyle_data();
    void spriteFacesFollowTheButtonsStyle();
    void everyPictureIsListed();
    void boxBackgroundIsHalfBlack();

private:
    static void addRows(bool spritesOnly);
    // A name missing from the resources gives a null image rather than an error, so callers check
    // isNull() or the size before they read pixels.
    static QImage load(const QString& name) { return QImage(QStringLiteral(":/camvela-assets/img/") + name); }
};

namespace {

struct Row
{
    const char* name;
    QSize size;
    // Divides the height, so it must be at least 1 and go into it evenly: 132 / 3 gives faces 44
    // high, 90 / 3 gives 30.
    int faces;
    // Which state each face shows, top to bottom: Normal, Hover, Pressed.
    const char* order;
};

// A file added to the picture folder needs a row here, or everyPictureIsListed() fails. A row with
// several faces needs N, H and P in its order; with one face the order is not read.
const Row Pictures[] = {
    {"upleft.png", {44, 132}, 3, "NHP"},
    {"leftarrow.png", {44, 132}, 3, "NHP"},
    {"downleftarrow.png", {44, 132}, 3, "NHP"},
    {"uparrow.png", {44, 132}, 3, "NHP"},
    {"home.png", {44, 132}, 3, "NHP"},
    {"downarrow.png", {44, 132}, 3, "NHP"},
    {"upright.png", {44, 132}, 3, "NHP"},
    {"rightarrow.png", {44, 132}, 3, "NHP"},
    {"downright.png", {44, 132}, 3, "NHP"},
    {"plus.png", {44, 132}, 3, "NHP"},
    {"minus.png", {44, 132}, 3, "NHP"},
    {"focusin.png", {44, 132}, 3, "NHP"},
    {"focusout.png", {44, 132}, 3, "NHP"},
    {"lowlight.png", {60, 90}, 3, "PHN"},
    {"sports1.png", {60, 90}, 3, "PHN"},
    {"sports2.png", {60, 90}, 3, "PHN"},
    {"tv.png", {30, 90}, 3, "PNH"},
    {"copybtn.png", {30, 90}, 3, "NHP"},
    // Twice its 205 x 28 label.
    {"camvela1.png", {410, 56}, 1, ""},
    // The help dialogs' pictures.
    {"xbox.png", {800, 720}, 1, ""},
    {"hotkey.png", {720, 540}, 1, ""},
};

// Only alpha 255 counts, so a face drawn wholly in translucent pixels is reported as empty.
bool hasOpaquePixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// Mean grey of the face's visible pixels.
qreal lightness(const QImage& face)
{
    // Each grey value is weighted by its alpha, so clear surroundings do not darken the result.
    // Grey 100 at alpha 255 and grey 200 at alpha 51 give 35700 / 306, about 117.
    qreal sum = 0;
    qreal weight = 0;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            const QRgb pixel = face.pixel(x, y);
            sum += qGray(pixel) * qAlpha(pixel);
            weight += qAlpha(pixel);
        }
    }
    // A fully transparent face has no weight and counts as 0 instead of dividing by zero.
    return weight > 0 ? sum / weight : 0;
}

} // namespace

void TestArtwork::addRows(bool spritesOnly)
{
    // The columns must keep the order in which newRow() is fed below, and their names must match
    // the QFETCH calls.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("faces");
    QTest::addColumn<QString>("order");
    for (const Row& row : Pictures) {
        if (!spritesOnly || row.faces > 1)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.size << row.faces
                                    << QString::fromLatin1(row.order);
    }
}

void TestArtwork::pictureHasItsGeometry_data() { addRows(false); }

void TestArtwork::pictureHasItsGeometry()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, faces);
    const QImage image = load(name);
    QVERIFY2(!image.isNull(), "not in the resources");
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    // Every face leaves its corners clear, so it sits on whatever the button is drawn over.
    const int faceHeight = size.height() / faces;
    for (int face = 0; face < faces; ++face) {
        const int top = face * faceHeight;
        // Two opposite corners stand for all four. Face 1 of a 44 x 132 picture starts at 44, so
        // they are (0, 44) and (43, 87).
        for (const QPoint corner : {QPoint(0, top), QPoint(size.width() - 1, top + faceHeight - 1)})
            QVERIFY2(qAlpha(image.pixel(corner)) < 128,
                     qPrintable(QStringLiteral("face %1 has an opaque corner").arg(face)));
        // A blank face would pass the corner check, so something solid must be drawn too.
        QVERIFY2(hasOpaquePixel(image.copy(0, top, size.width(), faceHeight)),
                 qPrintable(QStringLiteral("face %1 is empty").arg(face)));
    }
}

void TestArtwork::spriteFacesDiffer_data() { addRows(true); }

void TestArtwork::spriteFacesDiffer()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, faces);
    const QImage image = load(name);
    QVERIFY(!image.isNull());
    const int faceHeight = size.height() / faces;
    for (int a = 0; a < faces; ++a) {
        // Starting at a + 1 compares each pair once: for three faces 0-1, 0-2 and 1-2.
        for (int b = a + 1; b < faces; ++b) {
            QVERIFY2(image.copy(0, a * faceHeight, size.width(), faceHeight)
                         != image.copy(0, b * faceHeight, size.width(), faceHeight),
                     qPrintable(QStringLiteral("faces %1 and %2 look the same").arg(a).arg(b)));
        }
    }
}

void TestArtwork::spriteFacesFollowTheButtonsStyle_data() { addRows(true); }

// The window picks a face by its position, so each state must sit where the style sheet looks for it:
// hovered faces are the light grey, pressed the dark one, normal in between.
void TestArtwork::spriteFacesFollowTheButtonsStyle()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, faces);
    QFETCH(QString, order);
    const QImage image = load(name);
    QVERIFY(!image.isNull());
    const int faceHeight = size.height() / faces;
    // The letter's position in the order is the face's index: H in "PNH" is 2, so in a 90 high
    // picture its face starts at 60.
    const auto faceOf = [&](QChar state) {
        return lightness(image.copy(0, order.indexOf(state) * faceHeight, size.width(), faceHeight));
    };
    // Both comparisons are strict, so a hover or pressed face as light as the normal one fails.
    const qreal normal = faceOf(QLatin1Char('N'));
    QVERIFY2(faceOf(QLatin1Char('H')) > normal, "the hover face is not the lightest");
    QVERIFY2(faceOf(QLatin1Char('P')) < normal, "the pressed face is not the darkest");
}

void TestArtwork::everyPictureIsListed()
{
    QStringList expected;
    for (const Row& row : Pictures)
        expected << QString::fromLatin1(row.name);
    expected << QStringLiteral("transback.png");
    // Both lists are sorted the same way, so only their contents matter, and a missing or an extra
    // file fails alike.
    expected.sort();
    QStringList present = QDir(QStringLiteral(":/camvela-assets/img")).entryList(QDir::Files);
    present.sort();
    QCOMPARE(present, expected);
}

void TestArtwork::boxBackgroundIsHalfBlack()
{
    const QImage tile = load(QStringLiteral("transback.png"));
    QCOMPARE(tile.size(), QSize(10, 10));
    for (const QPoint p : {QPoint(0, 0), QPoint(5, 5), QPoint(9, 9)}) {
        QCOMPARE(qAlpha(tile.pixel(p)), 128);
        QCOMPARE(qGray(tile.pixel(p)), 0);
    }
}

QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
