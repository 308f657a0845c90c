/*
 * Holds one USB control transfer as plain fields, so that requests recorded by different fakes can
 * be compared with each other. Tests build the expected value with setCur() and compare it by
 * operator==, and toString() uses the debug operator to let a failed QCOMPARE print both sides.
 */
#pragma once

#include <QByteArray>
#include <QDebug>
#include <QMetaType>
#include <QVector>
#include <QtGlobal>

// A control request as it reaches the camera, whichever way it was delivered.
struct WireRequest
{
    quint8 bmRequestType = 0;
    quint8 bRequest = 0;
    quint16 wValue = 0;
    quint16 wIndex = 0;
    quint16 wLength = 0;
    QByteArray data;

    bool operator==(const WireRequest& other) const
    {
        return bmRequestType == other.bmRequestType && bRequest == other.bRequest && wValue == other.wValue
            && wIndex == other.wIndex && wLength == other.wLength && data == other.data;
    }
};

inline QDebug operator<<(QDebug debug, const WireRequest& request)
{
    // Puts the caller's number base and spacing back on return; otherwise Qt::hex would leak into
    // later output.
    QDebugStateSaver saver(debug);
    debug.nospace() << Qt::hex << "{type " << request.bmRequestType << " req " << request.bRequest << " value "
                    << request.wValue << " index " << request.wIndex << " length " << request.wLength << " data "
                    << request.data.toHex(' ') << "}";
    return debug;
}

// For example unit 2, selector 3 and a payload of 4 bytes give wValue 0x0300, wIndex 0x0200 and
// wLength 4.
inline WireRequest setCur(int unit, int selector, const QByteArray& payload, int interfaceNumber = 0)
{
    return WireRequest {0x21,
                        0x01,
                        static_cast<quint16>(selector << 8),
                        static_cast<quint16>((unit << 8) | interfaceNumber),
                        static_cast<quint16>(payload.size()),
                        payload};
}

Q_DECLARE_METATYPE(WireRequest)

namespace QTest {
inline char* toString(const WireRequest& request)
{
    QString text;
    QDebug(&text) << request;
    // Qt Test releases the text with delete[], which matches qstrdup's allocation.
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest
