#pragma once

// The kind of reply a packet expects. Values 1 and 2 are not used by any packet.
enum COMMANDTYPE {
    DIRECT_COMMAND = 0,
    INQ_ZOOM = 3,
    INQ_FOCUS = 4,
    INQ_AF_MODE = 5,
    INQ_SHUTTER = 6,
    INQ_IRIS = 7,
    INQ_BRIGHT = 8,
    INQ_PAN_TILT = 9,
    INQ_LUMINANCE = 10,
    INQ_CONTRAST = 11,
    INQ_HUE = 12,
    INQ_AE_MODE = 13,
    INQ_WB_MODE = 14,
    // Power state: the light inquiry of a camera that is watched but not current.
    INQ_POWER = 15,
};

inline bool isInquiryType(int type) { return type >= INQ_ZOOM && type <= INQ_POWER; }

// One VISCA packet waiting in the inquiry queue.
struct COMMAND
{
    static constexpr int MaxLength = 16;

    char bytes[MaxLength] = {};
    int length = 0;
    COMMANDTYPE commandType = DIRECT_COMMAND;
};
