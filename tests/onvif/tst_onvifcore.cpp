/*
 * Exercises the ONVIF request builders, the reply readers and the HTTP digest and response parsers
 * on fixed bytes, with no camera or network involved. Replies come from capture files or shared
 * samples: capture loads a file, and summary runs the reader picked by a kind word and folds its
 * result into one string, so that a table row can hold the whole expectation. Generated envelopes
 * are parsed back with SoapDocument, which checks writer and parser against each other. The tests
 * share no state; a slot ending in _data feeds its rows to the test of the same name.
 */
#include "camera/onvif/httpdigest.h"
#include "camera/onvif/httpresponsereader.h"
#include "camera/onvif/onvifnamespaces.h"
#include "camera/onvif/onvifreplies.h"
#include "camera/onvif/onvifsoap.h"
#include "camera/onvif/soapdocument.h"
#include "tests/onvif/onvifsamples.h"

#include <QFile>
#include <QTest>

using namespace OnvifReplies;

namespace {

// Ends the whole run through qFatal when the file can't be opened, so a wrong capture directory
// can't pass for an empty reply.
QByteArray capture(const QString& name)
{
    // CAMVELA_ONVIF_CAPTURES has to be a quoted string from the build, because it is joined to the
    // slash as adjacent literals at compile time.
    QFile file(QStringLiteral(CAMVELA_ONVIF_CAPTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing capture %s", qPrintable(name));
    return file.readAll();
}

// An unset value becomes "-", which keeps a missing axis apart from a real 0. Nine significant
// digits in 'g' format drop trailing zeros, so -1.0 gives "-1".
QString num(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 9) : QStringLiteral("-"); }

// One line per reply kind, so a table row states everything read from a file.
QString summary(const QString& kind, const QByteArray& xml)
{
    // Failures start with "! " to keep an error text apart from a value that was read. Success
    // gives an empty string, and the "empty:" kinds below use that as their result.
    auto head = [](const Outcome& o) -> QString { return o.ok() ? QString() : QStringLiteral("! ") + o.describe(); };
    if (kind == QLatin1String("time")) {
        const DateTime r = readSystemDateAndTime(xml);
        return r.ok() ? r.utc.toString(Qt::ISODate) : head(r);
    }
    if (kind == QLatin1String("caps") || kind == QLatin1String("services")) {
        // Both replies fill the same Services type, so the two ways of asking a device for its
        // addresses are held to one format.
        const Services r = kind == QLatin1String("caps") ? readCapabilities(xml) : readServices(xml);
        // The order is fixed, and a missing address leaves its slot empty, so it shows up as a
        // stray blank in the comparison.
        return r.ok() ? QStringList {r.device, r.media, r.ptz, r.imaging}.join(QLatin1Char(' ')) : head(r);
    }
    if (kind == QLatin1String("info")) {
        const DeviceInformation r = readDeviceInformation(xml);
        return r.ok() ? r.model + QLatin1Char('/') + r.serialNumber : head(r);
    }
    if (kind == QLatin1String("profiles")) {
        const Profiles r = readProfiles(xml);
        if (!r.ok())
            return head(r);
        QStringList out;
        for (const Profile& p : r.profiles)
            out << p.token + QLatin1Char(':') + p.videoSourceToken + (p.ptz ? QStringLiteral(":ptz") : QString());
        // The part after the arrow is the token chosen when no profile is asked for;
        // "main:vidsrc0:ptz -> main" is one profile with PTZ, which is then chosen.
        return out.join(QLatin1Char(' ')) + QStringLiteral(" -> ") + r.choose({});
    }
    if (kind == QLatin1String("uri")) {
        const Uri r = readMediaUri(xml);
        return r.ok() ? r.uri : head(r);
    }
    if (kind == QLatin1String("presets")) {
        const Presets r = readPresets(xml);
        QStringList out;
        for (const Preset& p : r.presets)
            out << p.token + QLatin1Char('=') + p.name;
        // value() gives an empty string for an index outside the list, so a reply without presets
        // prints a count of 0 instead of reading at index -1. Only the first and last entries are
        // shown, with the count standing for the rest.
        return r.ok() ? QStringLiteral("%1: %2 .. %3").arg(out.size()).arg(out.value(0), out.value(out.size() - 1))
                      : head(r);
    }
    if (kind == QLatin1String("setpreset")) {
        const PresetToken r = readSetPreset(xml);
        return r.ok() ? r.token : head(r);
    }
    if (kind == QLatin1String("status")) {
        const PtzStatus r = readStatus(xml);
        return r.ok() ? QStringList {num(r.pan), num(r.tilt), num(r.zoom), r.panTiltMove}.join(QLatin1Char(' '))
                      : head(r);
    }
    if (kind == QLatin1String("imaging")) {
        const ImagingSettings r = readImagingSettings(xml);
        return r.ok() ? r.autoFocusMode : head(r);
    }
    if (kind == QLatin1String("probe")) {
        const ProbeMatches r = readProbeMatches(xml);
        QStringList out;
        // Four parts are appended for a match, with lists inside a part joined by commas, so
        // blanks separate the parts and commas the addresses or types.
        for (const ProbeMatch& m : r.matches)
            out << m.name << m.hardware << m.xaddrs.join(QLatin1Char(',')) << m.types.join(QLatin1Char(','));
        return r.ok() ? out.join(QLatin1Char(' ')) : head(r);
    }
    if (kind == QLatin1String("fault")) {
        // Here the fault is the wanted result, so it is tested directly instead of ok(). A fault
        // that was read prints without the "! " mark; a reply that can't be read falls through to
        // head.
        const Outcome r = readFault(xml);
        return r.fault ? r.describe() : head(r);
    }
    // The rest of the kind names the expected reply element: "empty:StopResponse" without its
    // first 6 characters is "StopResponse". The namespace is fixed to PTZ, so replies of other
    // services need a kind of their own.
    if (kind.startsWith(QLatin1String("empty:")))
        return head(readEmpty(xml, OnvifNs::Ptz, kind.mid(6)));
    // No row expects this text, so a misspelt kind fails its row.
    return QStringLiteral("unknown kind");
}

} // namespace

// Qt Test runs the private slots as tests, and a test with a _data slot runs once per row. QFETCH
// finds a column by its name, and the variable's type must be the column's type, so both slots
// have to change together.
class TestOnvifCore : public QObject
{
    Q_OBJECT

private slots:
    void passwordDigestMatchesKnownVector()
    {
        // The nonce goes in as decoded bytes, while the digest comes back as Base64 text. Hashing
        // the Base64 form of the nonce would give another result.
        QCOMPARE(OnvifSoap::passwordDigest(QByteArray::fromBase64("NzA7OKDiRUn3CX=="),
                                           QStringLiteral("2014-12-24T16:20:37.481Z"), QStringLiteral("9999")),
                 QByteArray("eqy980Ghbsq3pGRTc/9ogfBa/oA="));
    }

    void envelopeCarriesTheSignatureReadableByNamespace()
    {
        // The milliseconds must survive parsing and writing, since the time text is part of what
        // is hashed; without ".481" the digest below would differ.
        const QDateTime created = QDateTime::fromString(QStringLiteral("2014-12-24T16:20:37.481Z"), Qt::ISODateWithMs);
        // The '<' in the user name makes the envelope unparsable unless the builder escapes it,
        // and the parsed text must be the plain name again.
        const QByteArray xml
            = OnvifSoap::envelope(OnvifSoap::getProfiles(), {QStringLiteral("ad<min"), QStringLiteral("9999")}, created,
                                  QByteArray::fromBase64("NzA7OKDiRUn3CX=="));
        const SoapDocument doc = SoapDocument::parse(xml);
        QVERIFY2(doc.isValid(), qPrintable(doc.error()));
        // Lookups go by namespace and local name, so the builder may change its prefixes without
        // breaking this test.
        const int token = doc.find(0, OnvifNs::Wsse, QStringLiteral("UsernameToken"));
        QCOMPARE(doc.text(doc.child(token, OnvifNs::Wsse, QStringLiteral("Username"))), QStringLiteral("ad<min"));
        // Nonce, time and password are those of the known vector above, so the same digest must
        // appear. Nonce and time are sent beside it because the receiver needs both to work it out
        // again.
        QCOMPARE(doc.text(doc.child(token, OnvifNs::Wsse, QStringLiteral("Password"))),
                 QStringLiteral("eqy980Ghbsq3pGRTc/9ogfBa/oA="));
        QCOMPARE(doc.text(doc.child(token, OnvifNs::Wsse, QStringLiteral("Nonce"))),
                 QStringLiteral("NzA7OKDiRUn3CX=="));
        QCOMPARE(doc.text(doc.child(token, OnvifNs::Wsu, QStringLiteral("Created"))),
                 QStringLiteral("2014-12-24T16:20:37.481Z"));
        // Nodes are handled as indexes, and a negative one means not found.
        QVERIFY(doc.child(doc.body(), OnvifNs::Media, QStringLiteral("GetProfiles")) >= 0);
        // Without a user there is no header at all: GetSystemDateAndTime goes unsigned.
        QVERIFY(!OnvifSoap::envelope(OnvifSoap::getSystemDateAndTime()).contains("Security"));
    }

    void requestsAreWellFormedAndBounded()
    {
        OnvifSoap::Velocity v;
        v.panTilt = true;
        v.pan = -2; // out of range: clamped
        v.tilt = 0.5;
        // The token holds an '&' to test escaping, and the zoom part of the velocity is left unset
        // on purpose for the check further down.
        const QByteArray move = OnvifSoap::continuousMove(QStringLiteral("a&b"), v, 1500);
        // Speeds are written with four decimals: -2 is limited to -1.0000 and 0.5 becomes 0.5000.
        QVERIFY(move.contains("x=\"-1.0000\" y=\"0.5000\""));
        // The timeout is given in milliseconds and written as an XML duration in seconds, so 1500
        // becomes PT1.500S.
        QVERIFY(move.contains("<tptz:Timeout>PT1.500S</tptz:Timeout>"));
        QVERIFY(move.contains("a&amp;b"));
        // An axis that was not requested must be absent. A zoom element with speed 0 would be a
        // command for that axis too.
        QVERIFY(!move.contains("Zoom"));
        // The action is derived from the request body alone: the namespace of its first element, a
        // slash and the element's local name.
        QCOMPARE(OnvifSoap::actionOf(move), QByteArray("http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove"));
        QCOMPARE(OnvifSoap::actionOf(OnvifSoap::getProfiles()),
                 QByteArray("http://www.onvif.org/ver10/media/wsdl/GetProfiles"));
        for (const QByteArray& body :
             {move, OnvifSoap::stop(QStringLiteral("p"), true, false),
              OnvifSoap::setPreset(QStringLiteral("p"), QString(), QStringLiteral("<Stage>")),
              OnvifSoap::gotoPreset(QStringLiteral("p"), QStringLiteral("7"), 0.5),
              OnvifSoap::focusMove(QStringLiteral("v"), -0.25), OnvifSoap::setAutoFocus(QStringLiteral("v"), true),
              OnvifSoap::probe(QStringLiteral("urn:uuid:1"))}) {
            // A builder may return a whole document or just a body. Only a bare body is wrapped,
            // because an XML declaration inside an envelope would itself make the result
            // malformed.
            const QByteArray xml = body.startsWith("<?xml") ? body : OnvifSoap::envelope(body);
            // The body is the failure message, as the loop gives no row name to tell which request
            // broke.
            QVERIFY2(SoapDocument::parse(xml).isValid(), body.constData());
        }
    }

    void readsCapturedReplies_data()
    {
        // The expected column follows the format summary has for the row's kind. Plain literals
        // work here because Qt Test stores a streamed char pointer as a QString; a QByteArray
        // column needs the explicit type, as the tables further down show.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        const QString services = QStringLiteral("http://192.168.68.111/onvif/services");
        // The device, media, PTZ and imaging addresses are all the same in these captures, hence
        // one address four times.
        const QString four = QStringList {services, services, services, services}.join(QLatin1Char(' '));
        QTest::newRow("time") << "GetSystemDateAndTime.xml"
                              << "time"
                              << "2014-12-24T19:14:37Z";
        QTest::newRow("capabilities") << "GetCapabilities.xml"
                                      << "caps" << four;
        QTest::newRow("services") << "GetServices.xml"
                                  << "services" << four;
        QTest::newRow("device information") << "GetDeviceInformation.xml"
                                            << "info"
                                            << "Mockup Model/00000000";
        QTest::newRow("profiles") << "GetProfiles.xml"
                                  << "profiles"
                                  << "main:vidsrc0:ptz -> main";
        QTest::newRow("stream uri") << "GetStreamUri.xml"
                                    << "uri"
                                    << "rtsp://192.168.68.111/h264main";
        // Uses the SOAP-ENV prefix without declaring it, as some cameras do.
        QTest::newRow("snapshot uri, undeclared envelope prefix")
            << "GetSnapshotUri.xml"
            << "uri"
            << "http://192.168.68.111/onvif-cgi/jpg/image.cgi?resolution=800x600&compression=20&camera=1";
        // A fault template with placeholder texts, no camera's reply: the quotes of its XML declaration
        // are typographic ones, so it is not XML and stays refused.
        QTest::newRow("fault template, not xml") << "Error.xml"
                                                 << "fault"
                                                 << "! Expected ''' or '\"'";
        // The captured presets carry template markers between elements; they are character data.
        QTest::newRow("presets") << "ptz.GetPresets.xml"
                                 << "presets"
                                 << "46: P001=P001 .. Home2=Home";
        QTest::newRow("set preset") << "ptz.SetPreset.xml"
                                    << "setpreset"
                                    << "20";
        // Pan, tilt and zoom with up to nine significant digits, then the pan/tilt move state.
        // Changing the precision in num changes this text.
        QTest::newRow("status") << "GetStatus.xml"
                                << "status"
                                << "-0.864665985 0.267444015 0.211861998 IDLE";
        QTest::newRow("imaging") << "imaging.GetImagingSettings.xml"
                                 << "imaging"
                                 << "AUTO";
        // Name, hardware, address and types in that order. The types keep the prefixes they had in
        // the reply.
        QTest::newRow("probe match") << "Probe.xml"
                                     << "probe"
                                     << "PREDATOR HD_PREDATOR SERVICE_URI dn:NetworkVideoTransmitter,tds:Device";
        // An empty expectation means success here, since a failure would leave a text starting
        // with "! ".
        QTest::newRow("stop") << "ptz.Stop.xml"
                              << "empty:StopResponse"
                              << "";
        QTest::newRow("goto preset") << "ptz.GotoPreset.xml"
                                     << "empty:GotoPresetResponse"
                                     << "";
        QTest::newRow("remove preset") << "ptz.RemovePreset.xml"
                                       << "empty:RemovePresetResponse"
                                       << "";
        // A well-formed reply to another request must be refused by its element name, or a command
        // could seem confirmed by the wrong answer.
        QTest::newRow("wrong reply for the request") << "ptz.GotoHomePosition.xml"
                                                     << "empty:StopResponse"
                                                     << "! no StopResponse in the reply";
        QTest::newRow("not a reply to this request") << "GetProfiles.xml"
                                                     << "status"
                                                     << "! no GetStatusResponse in the reply";
    }

    void readsCapturedReplies()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // Refusals come back as text like values do, so both kinds of row go through the same
        // comparison. It is not const because the parser's message may be cut below.
        QString got = summary(kind, capture(file));
        // The XML reader's message goes on with what it found instead.
        if (expected.startsWith(QLatin1String("! Expected")))
            got = got.left(expected.size());
        QCOMPARE(got, expected);
    }

    void readsByNamespaceNotByPrefix()
    {
        const PtzStatus s = readStatus(StatusOtherPrefixes);
        QVERIFY2(s.ok(), qPrintable(s.describe()));
        // Going through num avoids comparing doubles directly: 0.1 has no exact binary form, but
        // prints as "0.1" at nine digits.
        QCOMPARE(num(s.pan), QStringLiteral("0.25"));
        QCOMPARE(num(s.tilt), QStringLiteral("-1"));
        QCOMPARE(num(s.zoom), QStringLiteral("0.1"));
        QCOMPARE(s.panTiltMove, QStringLiteral("MOVING"));
    }

    void choosesTheFirstProfileWithPtz()
    {
        const Profiles p = readProfiles(ProfilesFirstWithoutPtz);
        QCOMPARE(p.profiles.size(), 2); // the one without a token is no profile to ask for
        QCOMPARE(p.profiles.at(1).name, QStringLiteral("P & T"));
        // With no wish given, a profile with PTZ wins over an earlier one without it.
        QCOMPARE(p.choose({}), QStringLiteral("ptz1"));
        QCOMPARE(p.choose(QStringLiteral("sub")), QStringLiteral("sub"));
        // An unknown token gives an empty string, not the default choice, so a caller can tell
        // that the requested profile no longer exists.
        QCOMPARE(p.choose(QStringLiteral("gone")), QString());
    }

    void faultsAreToldApart_data()
    {
        // The subcodes column holds the list joined by commas, and an empty text stands for no
        // subcodes.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("subcodes");
        QTest::addColumn<bool>("notAuthorized");
        QTest::addColumn<QString>("described");
        QTest::newRow("not authorized, soap 1.2")
            << NotAuthorized12 << "e:NotAuthorized" << true << "Sender not Authorized";
        // SOAP 1.1 faults have no subcode element, so the list is empty and notAuthorized has
        // nothing to match.
        QTest::newRow("action failed, soap 1.1") << ActionFailed11 << "" << false << "Stop not supported";
        QTest::newRow("nested subcodes, undeclared prefix")
            << NestedSubcodesUndeclared << "ter:InvalidArgVal,ter:NoProfile" << false << "Profile token unknown";
    }

    void faultsAreToldApart()
    {
        // The loop below reduces the profiles reply to an Outcome, because the elements of its
        // braced list must share one type.
        QFETCH(QByteArray, xml);
        QFETCH(QString, subcodes);
        QFETCH(bool, notAuthorized);
        QFETCH(QString, described);
        // The same fault answered to any request reads the same.
        for (const Outcome& o : {readEmpty(xml, OnvifNs::Ptz, QStringLiteral("StopResponse")),
                                 Outcome(readProfiles(xml)), readFault(xml)}) {
            // A failed check returns from the test, so the fault is not dereferenced below when it
            // is absent.
            QVERIFY2(o.fault, qPrintable(o.describe()));
            // A fault is an answer that was read correctly. The error text is kept for replies
            // that could not be read, and callers can tell the two apart by it.
            QVERIFY(o.error.isEmpty());
            QCOMPARE(o.fault->subcodes.join(QLatin1Char(',')), subcodes);
            QCOMPARE(o.fault->notAuthorized(), notAuthorized);
            QCOMPARE(o.describe(), described);
        }
    }

    void refusesWhatIsNoSoapOrTooLarge_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        // Well-formed XML, so it is the missing SOAP envelope that must get it refused. Devices
        // and proxies do answer with pages like this.
        QTest::newRow("html") << QByteArray("<html><body>401</body></html>");
        QTest::newRow("truncated") << QByteArray(
            "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>");
        // Parses as XML and has the right envelope, but there is no Body for a reader to look in.
        QTest::newRow("no body") << QByteArray("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"/>");
        // Only the usual ONVIF prefixes may go undeclared.
        QTest::newRow("undeclared unusual prefix") << QByteArray("<s:Envelope><s:Body/></s:Envelope>");
        // Envelope and Body are already two levels, so MaxDepth further elements end two levels
        // beyond MaxDepth.
        QByteArray deep = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>";
        for (int i = 0; i < SoapDocument::MaxDepth; ++i)
            deep += "<a>";
        QTest::newRow("too deep") << deep;
        // One byte over the limit, the smallest input that the size check has to refuse.
        QTest::newRow("too large") << QByteArray(SoapDocument::MaxBytes + 1, ' ');
    }

    void refusesWhatIsNoSoapOrTooLarge()
    {
        QFETCH(QByteArray, xml);
        const SoapDocument doc = SoapDocument::parse(xml);
        QVERIFY(!doc.isValid());
        // The readers must pass the refusal on as an error text, not as a fault, since no camera
        // has answered in SOAP.
        QVERIFY(!readStatus(xml).ok());
        QVERIFY(!readStatus(xml).error.isEmpty());
    }

    void probeMatchNameIsPercentDecoded()
    {
        const ProbeMatches r = readProbeMatches(ProbeMatchEncodedName);
        QVERIFY(r.ok());
        // Stops the test before the indexing below if nothing was matched.
        QCOMPARE(r.matches.size(), 1);
        // The bytes c3 a9 are one character in UTF-8, so escapes must be turned into bytes first
        // and the bytes then read as UTF-8. Decoding them one by one would give two characters.
        QCOMPARE(r.matches[0].name, QString::fromUtf8("Stage Left\xc3\xa9"));
        QCOMPARE(r.matches[0].hardware, QStringLiteral("PTZ 20X"));
        QCOMPARE(r.matches[0].endpoint, QStringLiteral("urn:uuid:1"));
        QCOMPARE(r.matches[0].xaddrs.size(), 2);
    }

    void digestResponses_data()
    {
        // The cnonce is a column because it goes into the hash; a random one would make the
        // expected value impossible to state. The first row names no algorithm, which stands for
        // MD5.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("cnonce");
        QTest::addColumn<QByteArray>("expected");
        // RFC 2617 3.5 and RFC 7616 3.9.1.
        QTest::newRow("md5, rfc 2617") << QByteArray(R"(Digest realm="testrealm@host.com", qop="auth,auth-int", )"
                                                     R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                                                     R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")")
                                       << "Mufasa"
                                       << "Circle Of Life" << QByteArray("0a4f113b")
                                       << QByteArray("6629fae49393a05397450978507c4ef1");
        // Holds neither scheme nor algorithm, so the same parameters can be used in several
        // challenges.
        const QByteArray rfc7616 = R"(realm="http-auth@example.org", qop="auth, auth-int", )"
                                   R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
                                   R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
        const QByteArray cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
        // This password is written with a small "of", unlike "Circle Of Life" in the row before.
        // The two must not be made alike, as the hashes depend on it.
        QTest::newRow("md5, rfc 7616") << "Digest " + rfc7616 + ", algorithm=MD5"
                                       << "Mufasa"
                                       << "Circle of Life" << cnonce << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
        // Three challenges share one header, and commas separate challenges as well as parameters,
        // so the parser has to notice where a new scheme starts. MD5 comes first, which shows that
        // the choice goes by algorithm and not by position.
        QTest::newRow("sha-256 preferred over md5")
            << "Digest " + rfc7616 + ", algorithm=MD5, Digest " + rfc7616 + ", algorithm=SHA-256, Basic realm=\"x\""
            << "Mufasa"
            << "Circle of Life" << cnonce
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
    }

    void digestResponses()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, cnonce);
        QFETCH(QByteArray, expected);
        const std::optional<HttpDigest::Challenge> c = HttpDigest::parse(header);
        // Has to come before any use of c, which is empty when no challenge can be answered.
        QVERIFY(c);
        QVERIFY(c->qopAuth);
        QCOMPARE(HttpDigest::response(*c, "GET", "/dir/index.html", user, password, cnonce, 1), expected);
        const QByteArray auth = HttpDigest::authorization(*c, "GET", "/dir/index.html", user, password, cnonce, 1);
        // The header must carry the very hash that response gives for the same arguments.
        QVERIFY(auth.contains("response=\"" + expected + "\""));
        // The count 1 is written as eight digits without quotes, and the hash covers that same
        // padded form.
        QVERIFY(auth.contains("nc=00000001"));
        // The server's opaque value goes back unchanged.
        QVERIFY(auth.contains("opaque=\"" + c->opaque + "\""));
    }

    void readsHttpResponses_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Tells the parser that the peer has closed the connection, which is the only way a body
        // without a stated length can end.
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        using S = HttpResponseReader::Status;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        QTest::newRow("content length") << ok << false << int(S::Complete) << QByteArray("hello") << true;
        // Four of the five promised bytes: the parser has to wait, not hand out a short body.
        QTest::newRow("content length, partial")
            << ok.left(ok.size() - 1) << false << int(S::Incomplete) << QByteArray() << true;
        // The chunks of 3 and 2 bytes join to "hello". The ";x=1" is no part of the size, and the
        // trailer line must be consumed though it adds nothing to the body.
        QTest::newRow("chunked with extension and trailer") << QByteArray(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nX: y\r\n\r\n")
                                                            << false << int(S::Complete) << QByteArray("hello") << true;
        QTest::newRow("chunked, last chunk missing")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n") << false
            << int(S::Incomplete) << QByteArray() << true;
        QTest::newRow("no length: until closed")
            << QByteArray("HTTP/1.0 500 Error\r\n\r\n<x/>") << true << int(S::Complete) << QByteArray("<x/>") << false;
        // The same body as in the row before, but more could still arrive while the connection is
        // open.
        QTest::newRow("no length, still open")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n<x/>") << false << int(S::Incomplete) << QByteArray() << true;
        // Connection: close overrides the HTTP/1.1 default of keeping the connection, and length 0
        // makes the reply complete right after the head.
        QTest::newRow("connection close")
            << QByteArray("HTTP/1.1 401 No\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") << false
            << int(S::Complete) << QByteArray() << false;
        QTest::newRow("not http") << QByteArray("SSH-2.0-x\r\n\r\n") << false << int(S::Invalid) << QByteArray()
                                  << true;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
                                         << int(S::Invalid) << QByteArray() << true;
        // 99999999999 does not fit in 32 bits, so the limit must be applied without the number
        // wrapping into a small or negative one.
        QTest::newRow("huge length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n") << false
                                     << int(S::TooLarge) << QByteArray() << true;
        // FFFFFFFF is 4294967295, or -1 if squeezed into a signed 32-bit number. It is refused
        // from the size line alone, before any chunk data arrives.
        QTest::newRow("huge chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n")
                                    << false << int(S::TooLarge) << QByteArray() << true;
        // There is no line end at all, so without a limit the caller would go on collecting bytes
        // for ever.
        QTest::newRow("endless head") << QByteArray(HttpResponseReader::MaxHeaderBytes + 1, 'a') << false
                                      << int(S::TooLarge) << QByteArray() << true;
    }

    void readsHttpResponses()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        const HttpResponseReader::Result r = HttpResponseReader::parse(data, closed);
        QCOMPARE(int(r.status), status);
        // Unfinished and refused replies are compared by status alone; the body and keepAlive
        // values in those rows are fillers.
        if (r.status != HttpResponseReader::Status::Complete)
            return;
        QCOMPARE(r.body, body);
        QCOMPARE(r.keepAlive, keepAlive);
        // Everything up to the end of the reply must be counted, including the chunk trailer, or
        // the next reply on a kept connection would start in the middle of this one.
        QCOMPARE(r.bytesUsed, data.size());
    }

    void digestChallengesWeCannotAnswer_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("basic only") << QByteArray("Basic realm=\"cam\"");
        // An algorithm the client can't compute makes the challenge unusable; falling back to MD5
        // would only send a wrong answer.
        QTest::newRow("unknown algorithm") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256");
        // The nonce is part of the hash, so no response can be formed without it.
        QTest::newRow("no nonce") << QByteArray("Digest realm=\"r\"");
        QTest::newRow("garbage") << QByteArray("\"=,,=\"Digest");
    }

    void digestChallengesWeCannotAnswer()
    {
        QFETCH(QByteArray, header);
        QVERIFY(!HttpDigest::parse(header));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included here
// because the Q_OBJECT class lives in a source file.
QTEST_GUILESS_MAIN(TestOnvifCore)
#include "tst_onvifcore.moc"
