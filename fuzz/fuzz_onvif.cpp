// Arbitrary bytes through the SOAP reader and every reply reader: none may crash, and what they
// accept must be consistent (a reply is either an error, a fault or fields).
#include "camera/onvif/httpdigest.h"
#include "camera/onvif/httpresponsereader.h"
#include "camera/onvif/onvifnamespaces.h"
#include "camera/onvif/onvifreplies.h"
#include "camera/onvif/soapdocument.h"

#include <cstdint>
#include <cstdlib>

namespace {
// The fuzzer reports an abort as a crash, and unlike assert this check stays active when NDEBUG is
// defined.
void check(bool condition)
{
    if (!condition)
        abort();
}

// A reply may hold a fault or an error but not both, an invalid document must give an error, and
// describe must return text even on success.
void consistent(const OnvifReplies::Outcome& o, bool docValid)
{
    check(!(o.fault && !o.error.isEmpty()));
    check(docValid || !o.error.isEmpty());
    check(!o.describe().isEmpty());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OnvifReplies;
    // The explicit size keeps embedded zero bytes and means the input needs no terminator.
    const QByteArray xml(reinterpret_cast<const char*>(data), int(size));
    const SoapDocument doc = SoapDocument::parse(xml);
    check(doc.isValid() == (doc.body() >= 0));
    const bool valid = doc.isValid();
    consistent(readSystemDateAndTime(xml), valid);
    const DateTime time = readSystemDateAndTime(xml);
    check(!time.ok() || time.utc.isValid());
    consistent(readCapabilities(xml), valid);
    consistent(readServices(xml), valid);
    consistent(readDeviceInformation(xml), valid);
    const Profiles profiles = readProfiles(xml);
    consistent(profiles, valid);
    for (const Profile& p : profiles.profiles)
        check(!p.token.isEmpty());
    // With no preference given the choice may be empty, but a token may only come from a reply
    // that had profiles.
    const QString chosen = profiles.choose({});
    check(chosen.isEmpty() || profiles.profiles.size() > 0);
    consistent(readMediaUri(xml), valid);
    consistent(readPresets(xml), valid);
    consistent(readSetPreset(xml), valid);
    const PtzStatus status = readStatus(xml);
    consistent(status, valid);
    // Pan is optional; when present, it must not be infinite or NaN.
    check(!status.pan || qIsFinite(*status.pan));
    consistent(readImagingSettings(xml), valid);
    consistent(readMoveOptions(xml), valid);
    consistent(readProbeMatches(xml), valid);
    consistent(readEmpty(xml, OnvifNs::Ptz, QStringLiteral("StopResponse")), valid);
    const Outcome fault = readFault(xml);
    // Comparing the two booleans with != demands exactly one: a document without a fault must be
    // reported as an error.
    check(fault.fault.has_value() != !fault.error.isEmpty());
    // The result is dropped; this only has to return without crashing.
    HttpDigest::parse(xml);
    for (const bool closed : {false, true}) {
        const HttpResponseReader::Result http = HttpResponseReader::parse(xml, closed);
        // A complete response must have used at least one byte and no more than it was given.
        check(http.status != HttpResponseReader::Status::Complete
              || (http.bytesUsed > 0 && http.bytesUsed <= xml.size()));
        check(http.body.size() <= HttpResponseReader::MaxBodyBytes);
    }
    return 0;
}
