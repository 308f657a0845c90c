/*
 * Pairs VISCA operations, called with fixed arguments, with the literal bytes they must encode to.
 * The macro turns one written call into a label, a closure that builds the packet, a closure that
 * sends the same operation through a camera, and the expected bytes. The rows are built on the
 * first request and handed out by const reference, so the tests loop over one shared list and a
 * new row reaches them without further wiring.
 */
#pragma once

#include "camera/camerawrapper.h"
#include "camera/visca/viscacommands.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// Every command operation with the packet it must produce, shared by the packet-builder test and
// the test that watches the packets arrive at the simulated camera.
struct ViscaCommandCase
{
    // Carries the call as written, such as "moveTopOnce(0, 5)", so rows that call one function
    // with different arguments can be told apart.
    QString name;
    // Runs the builder when called, not while the table is filled; no camera is needed to compare
    // the result with packet.
    std::function<QByteArray()> build;
    // Takes the camera as a parameter, so the table owns no connection.
    std::function<void(CameraWrapper&)> call;
    // Comes from written-out hex, not from the builder, so a changed encoding in ViscaCommands
    // shows up as a mismatch.
    QByteArray packet;
};

// Pastes op after both ViscaCommands:: and CameraCommand::, so both scopes need that name with
// those arguments. Commas inside op's own parentheses do not split the macro argument. The lambdas
// capture nothing, so the arguments must be constants. fromHex skips the spaces.
#define CAMVELA_COMMAND_CASE(op, hexText)                                                                              \
    ViscaCommandCase                                                                                                   \
    {                                                                                                                  \
        QStringLiteral(#op), [] { return ViscaCommands::op; },                                                         \
            [](CameraWrapper& camera) { camera.send(CameraCommand::op); }, QByteArray::fromHex(hexText)                \
    }

// Being inline, the function has one static list for the whole program, even when several source
// files include this header.
inline const std::vector<ViscaCommandCase>& viscaCommandCases()
{
    // Speeds are plain bytes: 20 is sent as 14 hex. Zoom and focus carry the speed in the low
    // digit, so zooming in at 7 gives 27. Exposure values are split into hex digits: iris 0x1D
    // ends in 01 0D. The shutter index is sent plus one, so 16 becomes 01 01. Limits send the
    // second argument first: 0x0510, 0x0990 yields 00 09 09 00, then 00 05 01 00.
    static const std::vector<ViscaCommandCase> cases = {
        CAMVELA_COMMAND_CASE(moveTopOnce(0, 5), "81 01 06 01 00 05 03 01 FF"),
        CAMVELA_COMMAND_CASE(moveBottomOnce(0, 20), "81 01 06 01 00 14 03 02 FF"),
        CAMVELA_COMMAND_CASE(moveLeftOnce(24, 0), "81 01 06 01 18 00 01 03 FF"),
        CAMVELA_COMMAND_CASE(moveRightOnce(1, 0), "81 01 06 01 01 00 02 03 FF"),
        CAMVELA_COMMAND_CASE(angleUpLeft(3, 4), "81 01 06 01 03 04 01 01 FF"),
        CAMVELA_COMMAND_CASE(angleUpRight(3, 4), "81 01 06 01 03 04 02 01 FF"),
        CAMVELA_COMMAND_CASE(angleDownLeft(3, 4), "81 01 06 01 03 04 01 02 FF"),
        CAMVELA_COMMAND_CASE(angleDownRight(3, 4), "81 01 06 01 03 04 02 02 FF"),
        CAMVELA_COMMAND_CASE(stopMoving(12, 10), "81 01 06 01 0C 0A 03 03 FF"),
        CAMVELA_COMMAND_CASE(moveLeftOnce(256, 255), "81 01 06 01 01 00 01 03 FF"),
        CAMVELA_COMMAND_CASE(moveHome(), "81 01 06 04 FF"),
        CAMVELA_COMMAND_CASE(zoomInOnce(7), "81 01 04 07 27 FF"),
        CAMVELA_COMMAND_CASE(zoomOutOnce(0), "81 01 04 07 30 FF"),
        CAMVELA_COMMAND_CASE(zoomOutOnce(0xE0), "81 01 04 07 10 FF"),
        CAMVELA_COMMAND_CASE(stopZooming(), "81 01 04 07 00 FF"),
        CAMVELA_COMMAND_CASE(focusInOnce(0), "81 01 04 08 30 FF"),
        CAMVELA_COMMAND_CASE(focusOutOnce(7), "81 01 04 08 27 FF"),
        CAMVELA_COMMAND_CASE(stopFocusing(), "81 01 04 08 00 FF"),
        CAMVELA_COMMAND_CASE(autoFocusChange(true), "81 01 04 38 02 FF"),
        CAMVELA_COMMAND_CASE(autoFocusChange(false), "81 01 04 38 03 FF"),
        CAMVELA_COMMAND_CASE(setFocusLock(true), "81 0A 04 68 02 FF"),
        CAMVELA_COMMAND_CASE(setFocusLock(false), "81 0A 04 68 03 FF"),
        CAMVELA_COMMAND_CASE(clearPreset(4), "81 01 04 3F 00 04 FF"),
        CAMVELA_COMMAND_CASE(setPreset(101), "81 01 04 3F 01 65 FF"),
        CAMVELA_COMMAND_CASE(setPreset(255), "81 01 04 3F 01 00 FF"),
        CAMVELA_COMMAND_CASE(recallPreset(9), "81 01 04 3F 02 09 FF"),
        CAMVELA_COMMAND_CASE(setCallPresetSpeed(0), "81 01 06 01 01 FF"),
        CAMVELA_COMMAND_CASE(setCallPresetSpeed(23), "81 01 06 01 18 FF"),
        CAMVELA_COMMAND_CASE(setCallPresetSpeed(24), "81 01 06 01 01 FF"),
        CAMVELA_COMMAND_CASE(changeIris(12), "81 01 04 4B 00 00 00 0C FF"),
        CAMVELA_COMMAND_CASE(changeIris(0x1D), "81 01 04 4B 00 00 01 0D FF"),
        CAMVELA_COMMAND_CASE(resetIris(), "81 01 04 0B 00 FF"),
        CAMVELA_COMMAND_CASE(changeShutter(0), "81 01 04 4A 00 00 00 01 FF"),
        CAMVELA_COMMAND_CASE(changeShutter(16), "81 01 04 4A 00 00 01 01 FF"),
        CAMVELA_COMMAND_CASE(resetShutter(), "81 01 04 0A 00 FF"),
        CAMVELA_COMMAND_CASE(changeBrightness(0x25), "81 01 04 4D 00 00 02 05 FF"),
        CAMVELA_COMMAND_CASE(increaseBrightness(), "81 01 04 0D 02 FF"),
        CAMVELA_COMMAND_CASE(reduceBrightness(), "81 01 04 0D 03 FF"),
        CAMVELA_COMMAND_CASE(resetBrightness(), "81 01 04 0D 00 FF"),
        CAMVELA_COMMAND_CASE(setAeMode(0), "81 01 04 39 00 FF"),
        CAMVELA_COMMAND_CASE(setAeMode(1), "81 01 04 39 03 FF"),
        CAMVELA_COMMAND_CASE(setAeMode(2), "81 01 04 39 0A FF"),
        CAMVELA_COMMAND_CASE(setAeMode(3), "81 01 04 39 0B FF"),
        CAMVELA_COMMAND_CASE(setAeMode(4), "81 01 04 39 0D FF"),
        CAMVELA_COMMAND_CASE(setAeMode(7), "81 01 04 39 00 FF"),
        CAMVELA_COMMAND_CASE(setAeMode(-1), "81 01 04 39 00 FF"),
        CAMVELA_COMMAND_CASE(setWbMode(0), "81 01 04 35 00 FF"),
        CAMVELA_COMMAND_CASE(setWbMode(3), "81 01 04 35 03 FF"),
        CAMVELA_COMMAND_CASE(setWbMode(4), "81 01 04 35 05 FF"),
        CAMVELA_COMMAND_CASE(setWbMode(5), "81 01 04 35 10 FF"),
        CAMVELA_COMMAND_CASE(setOnePushTrigger(), "81 01 04 10 05 FF"),
        CAMVELA_COMMAND_CASE(setLuminance(9), "81 01 04 A1 00 00 00 09 FF"),
        CAMVELA_COMMAND_CASE(setContrast(14), "81 01 04 A2 00 00 00 0E FF"),
        CAMVELA_COMMAND_CASE(setHue(3), "81 01 04 4F 00 00 00 03 FF"),
        CAMVELA_COMMAND_CASE(imageFlip(true), "81 01 04 66 02 FF"),
        CAMVELA_COMMAND_CASE(imageFlip(false), "81 01 04 66 03 FF"),
        CAMVELA_COMMAND_CASE(imageMirror(true), "81 01 04 61 02 FF"),
        CAMVELA_COMMAND_CASE(imageMirror(false), "81 01 04 61 03 FF"),
        CAMVELA_COMMAND_CASE(osdMenuToggle(), "81 01 04 3F 02 5F FF"),
        CAMVELA_COMMAND_CASE(osdMenuEnter(), "81 01 06 06 05 FF"),
        CAMVELA_COMMAND_CASE(osdMenuBack(), "81 01 06 06 04 FF"),
        CAMVELA_COMMAND_CASE(setMotionSync(true), "81 0A 11 13 02 FF"),
        CAMVELA_COMMAND_CASE(setMotionSync(false), "81 0A 11 13 03 FF"),
        CAMVELA_COMMAND_CASE(setUpRightLimit(0x0510, 0x0990), "81 01 06 07 00 01 00 09 09 00 00 05 01 00 FF"),
        CAMVELA_COMMAND_CASE(setDownLeftLimit(0xFE50, 0xF670), "81 01 06 07 00 00 0F 06 07 00 0F 0E 05 00 FF"),
        CAMVELA_COMMAND_CASE(clearLimits(true), "81 01 06 07 01 01 07 0F 0F 0F 07 0F 0F 0F FF"),
        CAMVELA_COMMAND_CASE(clearLimits(false), "81 01 06 07 01 00 07 0F 0F 0F 07 0F 0F 0F FF"),
        CAMVELA_COMMAND_CASE(setTallyLamp(true), "81 01 7E 01 0A 00 02 FF"),
        CAMVELA_COMMAND_CASE(setTallyLamp(false), "81 01 7E 01 0A 00 03 FF"),
    };
    // The out-of-range rows above pin the builders' fallbacks: pan 256 becomes 01, tilt 255 and
    // preset 255 become 00, and call speed 24 becomes 01 while 23 is sent as 18 hex.
    return cases;
}

#undef CAMVELA_COMMAND_CASE
