#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

// What to play: a location (URL or capture device) plus per-media options in the video library's
// ":name=value" form, and the account a protected stream asks for. The location and options are
// logged; the account goes to the player apart from them and is never logged.
struct PreviewSource
{
    QString location;
    QStringList options;
    QString user {};
    QString password {};
};

// The stream player behind the preview window: one source shown in two places (the video layer and
// the picture-in-picture frame); snapshots come from the main picture at the video's own size.
class PreviewPlayer : public QObject
{
    Q_OBJECT

public:
    // A stream that has shown no picture by then counts as failed.
    static constexpr int OpenTimeoutMs = 5000;

    using QObject::QObject;
    ~PreviewPlayer() override = default;

    virtual QString name() const = 0;
    // False when the player could not even be set up; later failures arrive as failed().
    virtual bool start(const PreviewSource& source, QWidget* mainView, QWidget* pipView) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Writes the main picture's current frame; false when there is none or the file cannot be written.
    virtual bool takeSnapshot(const QString& path) = 0;

signals:
    void firstFrame();
    // The stream could not be opened, timed out, or ended: the player has stopped itself.
    void failed(const QString& reason);
};
