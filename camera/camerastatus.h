#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <array>
#include <optional>

// What a camera last reported. A field it never reported (before its first answer, or an
// inquiry it refused) is empty: unknown, never a made-up 0.
struct CameraStatus
{
    // One hexadecimal digit per byte, most significant first.
    using Digits = std::array<quint8, 4>;

    std::optional<Digits> pan;
    std::optional<Digits> tilt;
    std::optional<Digits> zoom;
    std::optional<Digits> focus;
    std::optional<bool> autoFocusOn;
    // Raw VISCA values; readers translate them to list indexes.
    std::optional<quint8> iris;
    std::optional<quint8> shutter;
    std::optional<quint8> bright;
    std::optional<quint8> aeMode;
    std::optional<quint8> luminance;
    std::optional<quint8> contrast;
    std::optional<quint8> hue;
    std::optional<quint8> wbMode;
    // Positions of a camera that reports them in its own normalised range (-1..1 for pan and tilt,
    // 0..1 for zoom) rather than as VISCA digits.
    std::optional<double> panNormalised;
    std::optional<double> tiltNormalised;
    std::optional<double> zoomNormalised;

    bool operator==(const CameraStatus& o) const
    {
        return pan == o.pan && tilt == o.tilt && zoom == o.zoom && focus == o.focus && autoFocusOn == o.autoFocusOn
            && iris == o.iris && shutter == o.shutter && bright == o.bright && aeMode == o.aeMode
            && luminance == o.luminance && contrast == o.contrast && hue == o.hue && wbMode == o.wbMode
            && panNormalised == o.panNormalised && tiltNormalised == o.tiltNormalised
            && zoomNormalised == o.zoomNormalised;
    }
    bool operator!=(const CameraStatus& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(CameraStatus)
