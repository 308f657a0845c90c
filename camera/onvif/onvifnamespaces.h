/*
 * Holds the XML namespace names by which the reply readers tell elements with the same local name
 * apart, with a test for the two SOAP versions.
 */
#pragma once

#include <QString>

// The namespaces replies are read by; the prefix a camera chose never matters.
namespace OnvifNs {
// These are identifiers compared as text, not addresses to fetch: a changed scheme, version or
// trailing slash makes lookups find nothing.
inline const QString Soap12 = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
inline const QString Soap11 = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString Schema = QStringLiteral("http://www.onvif.org/ver10/schema");
inline const QString Device = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
inline const QString Media = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
inline const QString Ptz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
inline const QString Imaging = QStringLiteral("http://www.onvif.org/ver20/imaging/wsdl");
inline const QString Error = QStringLiteral("http://www.onvif.org/ver10/error");
inline const QString Discovery = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
inline const QString Addressing = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
inline const QString Network = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
inline const QString Wsse
    = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
inline const QString Wsu
    = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");

// Both versions count as an envelope, but their faults are laid out differently, so a reader of
// faults still has to tell them apart.
inline bool isSoapEnvelope(const QString& ns) { return ns == Soap12 || ns == Soap11; }
} // namespace OnvifNs
