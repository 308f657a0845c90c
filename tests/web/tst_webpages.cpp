/*
 * Checks the browser pages compiled into the application's resources, reading each one straight
 * from the resource tree with no server running. The _data functions supply the rows, and the test
 * of the same name runs once for each row. Pages are searched as text with regular expressions
 * rather than parsed as HTML, so the patterns depend on how the attributes are written. Both
 * themes of each view are covered, which gives six pages.
 */
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The browser remote's resource tree as the application carries it: every file the server names,
// the pictures at the sizes the pages show, and pages that load nothing from anywhere but the server.
class TestWebPages : public QObject
{
    Q_OBJECT

private slots:
    void pictureHasItsSize_data();
    void pictureHasItsSize();
    void pageLoadsOnlyServedFiles_data();
    void pageLoadsOnlyServedFiles();
    void themesOfAViewHaveTheSameElements_data();
    void themesOfAViewHaveTheSameElements();
    void iconFontTravelsInsideItsStyleSheet();
};

namespace {

const QString kRoot = QStringLiteral(":/camvela-assets/html/");
const char* const kViews[] = {"both", "camera", "switcher"};

// A file that cannot be opened reads as empty, so a caller that must notice a missing file needs a
// check for something that has to be present.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSet<QString> ids(const QString& page)
{
    QSet<QString> found;
    // The leading space keeps out attributes that merely end in id, such as data-id="x".
    static const QRegularExpression id(QStringLiteral(" id=\"([^\"]+)\""));
    auto it = id.globalMatch(QString::fromUtf8(read(page)));
    while (it.hasNext())
        found.insert(it.next().captured(1));
    return found;
}

} // namespace

void TestWebPages::pictureHasItsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("page icon") << "favicon.png" << QSize(32, 32);
    // Twice the 28 px the navigation bar shows.
    QTest::newRow("dark logo") << "camvela-logo-dark.png" << QSize(410, 56);
    QTest::newRow("light logo") << "camvela-logo-light.png" << QSize(410, 56);
    QTest::newRow("dark preset default") << "default.png" << QSize(256, 144);
    QTest::newRow("light preset default") << "default-light.png" << QSize(256, 144);
}

void TestWebPages::pictureHasItsSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    // A picture that is missing or cannot be decoded gives a null image of size 0 x 0, which the
    // size comparison rejects.
    const QImage image(kRoot + QStringLiteral("assets/") + name);
    QCOMPARE(image.size(), size);
    // Not blank: more than one colour.
    QSet<QRgb> colours;
    // Samples every third pixel and stops at the second colour; a 32 x 32 icon needs at most 11 x
    // 11 = 121 samples.
    for (int y = 0; y < image.height() && colours.size() < 2; y += 3)
        for (int x = 0; x < image.width() && colours.size() < 2; x += 3)
            colours.insert(image.pixel(x, y));
    QCOMPARE(colours.size(), 2);
}

void TestWebPages::pageLoadsOnlyServedFiles_data()
{
    QTest::addColumn<QString>("page");
    for (const char* theme : {"dark", "light"})
        for (const char* view : kViews) {
            // %1 is used twice, so dark and both give dark/dark-both.html.
            const QString page = QStringLiteral("%1/%1-%2.html").arg(QLatin1String(theme), QLatin1String(view));
            QTest::newRow(qPrintable(page)) << page;
        }
}

void TestWebPages::pageLoadsOnlyServedFiles()
{
    QFETCH(QString, page);
    const QString html = QString::fromUtf8(read(kRoot + page));
    QVERIFY(html.contains(QLatin1String("<title>Camvela</title>")));
    // Catches absolute addresses and also those that begin with // inside an attribute, which take
    // the scheme of the page.
    QVERIFY(!html.contains(QRegularExpression(QStringLiteral("https?:|=\"//"))));
    // The place the server fills with the API key, once.
    QCOMPARE(html.count(QLatin1String("<meta name=\"camvela-key\" content=\"\">")), 1);

    static const QRegularExpression link(QStringLiteral("(?:src|href)=\"([^\"]*)\""));
    // The ampersand is matched as &amp; because this is the HTML source, before a browser decodes
    // it.
    static const QRegularExpression asset(QStringLiteral("^/assets\\?_type=(img|js|css)&amp;_name=([^&\"]+)$"));
    static const QSet<QString> pages {
        QStringLiteral("/"),           QStringLiteral("/camera"),      QStringLiteral("/switcher"),
        QStringLiteral("?theme=dark"), QStringLiteral("?theme=light"), QStringLiteral("#")};
    int assets = 0;
    auto it = link.globalMatch(html);
    while (it.hasNext()) {
        const QString target = it.next().captured(1);
        // Links between views and theme switches name no file, so they are neither looked up nor
        // counted.
        if (pages.contains(target))
            continue;
        const QRegularExpressionMatch m = asset.match(target);
        QVERIFY2(m.hasMatch(), qPrintable(target));
        // Only img differs from its folder name: _type=img with _name=favicon.png is looked up as
        // assets/favicon.png, while js and css are folders themselves.
        const QString folder = m.captured(1) == QLatin1String("img") ? QStringLiteral("assets") : m.captured(1);
        QVERIFY2(QFile::exists(kRoot + folder + QLatin1Char('/') + m.captured(2)), qPrintable(target));
        ++assets;
    }
    // Icon, logo, three style sheets, four scripts, and the preset pictures of the camera views.
    QVERIFY2(assets >= 9, qPrintable(QString::number(assets)));
    // Scripts load in document order, so script.js has to come after Bootstrap. If script.js is
    // absent, indexOf gives -1 and the check fails.
    QVERIFY(html.indexOf(QLatin1String("_name=script.js"))
            > html.indexOf(QLatin1String("_name=bootstrap-4.5.2.min.js")));
}

void TestWebPages::themesOfAViewHaveTheSameElements_data()
{
    QTest::addColumn<QString>("view");
    for (const char* view : kViews)
        QTest::newRow(view) << QString::fromLatin1(view);
}

void TestWebPages::themesOfAViewHaveTheSameElements()
{
    QFETCH(QString, view);
    const QSet<QString> dark = ids(kRoot + QStringLiteral("dark/dark-%1.html").arg(view));
    const QSet<QString> light = ids(kRoot + QStringLiteral("light/light-%1.html").arg(view));
    // Two unreadable pages would both give an empty set and compare equal; the minimum rules that
    // out.
    QVERIFY(dark.size() > 40);
    QCOMPARE(dark, light);
}

void TestWebPages::iconFontTravelsInsideItsStyleSheet()
{
    const QByteArray css = read(kRoot + QStringLiteral("css/font-awesome-4.7.0.min.css"));
    // With the font embedded as a data URI, the icons need no request beyond the style sheet.
    QVERIFY(css.contains("src:url(data:font/woff2;base64,"));
    QVERIFY(!css.contains("../fonts/"));
    // A source map reference would make browser developer tools ask for one more file.
    QVERIFY(!read(kRoot + QStringLiteral("css/bootstrap-4.5.2.min.css")).contains("sourceMappingURL"));
}

// QImage works without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestWebPages)
#include "tst_webpages.moc"
