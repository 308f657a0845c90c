/*
 * Checks the result of cmake --install for the components "app" and "camsim". initTestCase runs
 * both installs once, and Qt Test runs none of the other tests if it fails. The tests after it
 * look at the files in the two prefixes or start programs through run(), which puts exit code and
 * output into one value. The build folder, the version, the icon sizes and the cmake command come
 * from CAMVELA_ macros, which the build has to define.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <utility>

// Installs each component into a scratch prefix of its own, the way a package is made, and checks what a
// desktop and a user get from it.
class TstInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void componentHoldsItsFiles_data();
    void componentHoldsItsFiles();
    void onlyTheProgramsAreInstalled();
    void iconHasItsSize_data();
    void iconHasItsSize();
    void scalableIconIsSvg();
    void desktopEntryStartsTheInstalledProgram();
    void metainfoIsValidAndCurrent();
    void manualPageNamesItsProgram_data();
    void manualPageNamesItsProgram();
    void installedProgramsPrintTheVersion_data();
    void installedProgramsPrintTheVersion();

private:
    struct Run
    {
        // Stays -1 when the program did not start, crashed or ran out of time, so a comparison
        // with 0 covers those cases too.
        int exitCode = -1;
        QByteArray output;
    };
    static Run run(const QString& program, const QStringList& arguments);
    QString appPath(const QString& relative) const { return m_app.filePath(relative); }
    QString readFile(const QString& path) const;

    // Two prefixes, so that a file installed by the wrong component can be told from one in its
    // right place. Each folder is removed with the test object.
    QTemporaryDir m_app;
    QTemporaryDir m_camsim;
};

// Runs a program to its end and never fails by itself; the caller judges the result. Error output
// is merged into the output, so one text holds whatever the program said.
TstInstall::Run TstInstall::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // Waits two minutes at most. The exit code of a crashed program means nothing, hence the check
    // for a normal exit.
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = process.readAll();
    return result;
}

// A file that cannot be opened gives an empty text, which then fails the caller's search for its
// contents.
QString TstInstall::readFile(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TstInstall::initTestCase()
{
    QVERIFY(m_app.isValid() && m_camsim.isValid());
    // The folders are passed as pointers because a QTemporaryDir cannot be copied.
    for (const auto& [component, dir] : {std::pair {"app", &m_app}, std::pair {"camsim", &m_camsim}}) {
        const Run install
            = run(QStringLiteral(CAMVELA_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(CAMVELA_BUILD_DIR), QStringLiteral("--prefix"),
                   dir->path(), QStringLiteral("--component"), QString::fromLatin1(component)});
        // The cause is at the end, after the list of files installed.
        QVERIFY2(install.exitCode == 0, install.output.right(800).constData());
    }
}

// Each row names one file, the component that has to install it and whether it must be executable.
// A newly installed file needs a row here to be covered.
void TstInstall::componentHoldsItsFiles_data()
{
    QTest::addColumn<bool>("inApp");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    const QStringList appFiles {
        QStringLiteral("share/applications/camvela.desktop"),
        QStringLiteral("share/metainfo/org.camvela.Camvela.metainfo.xml"),
        QStringLiteral("share/icons/hicolor/scalable/apps/camvela.svg"),
        QStringLiteral("share/man/man1/camvela.1.gz"),
        QStringLiteral("share/doc/camvela/copyright"),
        QStringLiteral("share/doc/camvela/changelog.gz"),
    };
    const QStringList camsimFiles {
        QStringLiteral("share/man/man1/camvela-camsim.1.gz"),
        QStringLiteral("share/doc/camvela-camsim/copyright"),
        QStringLiteral("share/doc/camvela-camsim/changelog.gz"),
    };
    QTest::newRow("app: bin/camvela") << true << QStringLiteral("bin/camvela") << true;
    for (const QString& file : appFiles)
        QTest::newRow(qPrintable(QStringLiteral("app: ") + file)) << true << file << false;
    // The simulator is a package of its own: the program must not need it nor carry it.
    QTest::newRow("camsim: bin/camvela-camsim") << false << QStringLiteral("bin/camvela-camsim") << true;
    for (const QString& file : camsimFiles)
        QTest::newRow(qPrintable(QStringLiteral("camsim: ") + file)) << false << file << false;
}

void TstInstall::componentHoldsItsFiles()
{
    QFETCH(bool, inApp);
    QFETCH(QString, path);
    QFETCH(bool, executable);

    // The path is looked up in the component's own prefix, and further down in the other one,
    // where it must be absent.
    const QFileInfo own((inApp ? m_app : m_camsim).filePath(path));
    QVERIFY2(own.isFile() && own.size() > 0, qPrintable(own.filePath()));
    // Works in both directions: a program without the executable bit fails, and so does a manual
    // page that has it.
    QCOMPARE(own.isExecutable(), executable);
    QVERIFY2(!QFileInfo::exists((inApp ? m_camsim : m_app).filePath(path)), "installed by the other component");
}

void TstInstall::onlyTheProgramsAreInstalled()
{
    // The picture generator, the screenshot program and the tests stay in the build tree.
    QCOMPARE(QDir(m_app.filePath(QStringLiteral("bin"))).entryList(QDir::Files), QStringList {"camvela"});
    QCOMPARE(QDir(m_camsim.filePath(QStringLiteral("bin"))).entryList(QDir::Files), QStringList {"camvela-camsim"});
    // Compares the whole top level, so a file installed outside bin and share fails. entryList
    // sorts by name, which makes the fixed order valid.
    QCOMPARE(QDir(m_camsim.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList {"bin", "share"}));
}

void TstInstall::iconHasItsSize_data()
{
    QTest::addColumn<int>("size");
    // The macro holds the sizes separated by single spaces, and each size becomes a row.
    const QStringList sizes = QStringLiteral(CAMVELA_ICON_SIZES).split(QLatin1Char(' '));
    // Guards against a macro that arrives empty or cut short, which would leave sizes unchecked
    // without a failure.
    QVERIFY(sizes.contains(QStringLiteral("16")) && sizes.contains(QStringLiteral("256")));
    for (const QString& size : sizes)
        QTest::newRow(qPrintable(size)) << size.toInt();
}

void TstInstall::iconHasItsSize()
{
    QFETCH(int, size);
    // Both places of %1 get the size, so 48 leads to "48x48". A missing or unreadable file gives a
    // null image of size 0 by 0.
    const QImage icon(appPath(QStringLiteral("share/icons/hicolor/%1x%1/apps/camvela.png").arg(size)));
    // Has to come before the pixel checks: it ends the test on a wrong size, so the positions read
    // below lie inside the picture.
    QCOMPARE(icon.size(), QSize(size, size));
    // A drawn tile: opaque in the middle, see-through in the rounded corner.
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
}

void TstInstall::scalableIconIsSvg()
{
    QFile file(appPath(QStringLiteral("share/icons/hicolor/scalable/apps/camvela.svg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int paths = 0;
    QString root;
    // atEnd() is also true after a parse error, so malformed XML ends the loop and is reported by
    // the hasError check behind it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The first start element is the root; later ones leave the name alone.
        if (root.isEmpty())
            root = xml.name().toString();
        if (xml.name() == QLatin1String("path")) {
            ++paths;
            // Path data has to start with a move command, and this asks for the absolute form,
            // "M".
            QVERIFY(xml.attributes().value(QLatin1String("d")).startsWith(QLatin1Char('M')));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(root, QStringLiteral("svg"));
    // A file with an empty svg root is well formed as well, so drawn content is asked for
    // separately.
    QVERIFY(paths >= 2);
}

void TstInstall::desktopEntryStartsTheInstalledProgram()
{
    const QString entry = appPath(QStringLiteral("share/applications/camvela.desktop"));
    const QString text = readFile(entry);
    // Returns the value of the first line that starts with the key, or an empty string if there is
    // none. The multiline option lets ^ and $ match at each line instead of only at the ends of
    // the text.
    const auto value = [&text](const char* key) {
        const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1);
    };
    // The menu runs the installed program and shows the installed icon.
    QVERIFY(QFileInfo(appPath(QStringLiteral("bin/") + value("Exec").section(QLatin1Char(' '), 0, 0))).isExecutable());
    // The entry names the icon without folder or suffix, so the path is put together here for the
    // 48 pixel size.
    QVERIFY(QFileInfo::exists(appPath(QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(value("Icon")))));
    QVERIFY(value("Categories").split(QLatin1Char(';')).contains(QStringLiteral("AudioVideo")));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The checks above have already run by now; only the validator's part is skipped.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs it)");
    const Run check = run(validator, {entry});
    // The output has to be empty as well, so a mere warning fails the test even with exit code 0.
    QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), check.output.constData());
}

void TstInstall::metainfoIsValidAndCurrent()
{
    const QString metainfo = appPath(QStringLiteral("share/metainfo/org.camvela.Camvela.metainfo.xml"));
    const QString text = readFile(metainfo);
    // The desktop id must match the file name of the installed desktop entry.
    QVERIFY(text.contains(QStringLiteral("<launchable type=\"desktop-id\">camvela.desktop</launchable>")));
    // The text stops after the version, so further attributes may follow. A new CAMVELA_VERSION
    // fails here until the metainfo has a release entry for it.
    QVERIFY(text.contains(QStringLiteral("<release version=\"%1\"").arg(QStringLiteral(CAMVELA_VERSION))));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (scripts/setup.sh installs it)");
    // --no-net: the test never reaches outside the machine.
    const Run check = run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(check.exitCode == 0, check.output.constData());
}

// The rows use the installed paths, which works because initTestCase has run before any row is
// made.
void TstInstall::manualPageNamesItsProgram_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("program");
    QTest::newRow("camvela") << appPath(QStringLiteral("share/man/man1/camvela.1.gz")) << QStringLiteral("camvela");
    QTest::newRow("camvela-camsim") << m_camsim.filePath(QStringLiteral("share/man/man1/camvela-camsim.1.gz"))
                                    << QStringLiteral("camvela-camsim");
}

void TstInstall::manualPageNamesItsProgram()
{
    QFETCH(QString, page);
    QFETCH(QString, program);
    // With -dc gzip writes the text to standard output and leaves the installed file as it is.
    const Run unzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), page});
    QCOMPARE(unzip.exitCode, 0);
    const QString troff = QString::fromUtf8(unzip.output);
    QString escaped = program;
    // The page writes hyphens as "\-", so camvela-camsim is searched as "camvela\-camsim", and in
    // capitals as "CAMVELA\-CAMSIM" in the title line.
    escaped.replace(QLatin1Char('-'), QLatin1String("\\-"));
    QVERIFY2(troff.startsWith(QStringLiteral(".TH %1 1 ").arg(escaped.toUpper())), qPrintable(troff.left(80)));
    // The name has to stand on the line right after the heading, followed by an escaped dash and
    // the description.
    QVERIFY(troff.contains(QStringLiteral(".SH NAME\n%1 \\- ").arg(escaped)));
}

void TstInstall::installedProgramsPrintTheVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("camvela") << appPath(QStringLiteral("bin/camvela"));
    QTest::newRow("camvela-camsim") << m_camsim.filePath(QStringLiteral("bin/camvela-camsim"));
}

void TstInstall::installedProgramsPrintTheVersion()
{
    QFETCH(QString, program);
    // Answered without a display, a settings folder or a listening socket.
    const Run version = run(program, {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // An exact comparison of the merged output: the program's file name, a space, the version and
    // one line break. An extra warning on the error channel would fail it too.
    QCOMPARE(QString::fromUtf8(version.output),
             QFileInfo(program).fileName() + QLatin1Char(' ') + QStringLiteral(CAMVELA_VERSION) + QLatin1Char('\n'));
}

// Starts the tests with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
