#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct VMixInput
{
    QString title;
    QString key;
    QString volume; // as vMix wrote it; empty for an input without audio
    bool muted = false;
    // vMix's input number, 0 when it gave none.
    int number = 0;

    bool operator==(const VMixInput& other) const
    {
        return title == other.title && key == other.key && volume == other.volume && muted == other.muted
            && number == other.number;
    }
    bool operator!=(const VMixInput& other) const { return !(*this == other); }
};

// What one vMix status document ("/api") says.
struct VMixStatus
{
    bool wellFormed = false;
    QList<VMixInput> inputs;
    bool streaming = false;
    bool recording = false;
    bool playListOn = false;
    bool hasMaster = false;
    double masterVolume = 0.0;
    bool masterMuted = false;
    // Input numbers on program and preview, 0 when the document names none.
    int active = 0;
    int preview = 0;
};

// Reads a status document in one pass. A document type declaration is refused, so no entity is
// ever expanded; the caller bounds the size.
class VMixStatusParser
{
public:
    static constexpr int maxDepth = 64;
    static VMixStatus parse(const QByteArray& document);
};
