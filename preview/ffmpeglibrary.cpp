/*
 * Opens four FFmpeg libraries at run time and fills a table of function pointers from them. The
 * first call of get() runs load(), which opens the libraries one after another, looks up every
 * entry point and keeps the first error. The result stays for the life of the process, and callers
 * get the table only when it is complete.
 */
#include "preview/ffmpeglibrary.h"

#include "base/logcategories.h"

#include <QElapsedTimer>
#include <QLibrary>

#include <memory>

namespace {

// The outcome of the one load attempt: api may be used only while error is empty, since some of
// its pointers can be null otherwise.
struct Loaded
{
    FfmpegLibrary api;
    QString error;
};

// The major versions are the ones the headers describe: a library of another major has another ABI.
std::unique_ptr<QLibrary> open(const char* name, int major, QString* error)
{
    // With a version given, QLibrary looks for the versioned file: avformat and 59 become
    // libavformat.so.59 on Linux.
    auto library = std::make_unique<QLibrary>(QString::fromLatin1(name), major);
#ifdef Q_OS_WIN
    // FFmpeg's DLLs carry the major in the name: avformat-59.dll.
    library->setFileName(QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(major));
#endif
    if (!library->load()) {
        *error = library->errorString();
        return nullptr;
    }
    return library;
}

// F is deduced from the table's field, so the address is cast to the signature the FFmpeg header
// declares.
template<typename F> bool resolve(QLibrary* library, const char* symbol, F* target, QString* error)
{
    *target = reinterpret_cast<F>(library->resolve(symbol));
    // Only the first missing symbol is reported; the lookups after it still run.
    if (!*target && error->isEmpty())
        *error = QStringLiteral("%1 has no %2").arg(library->fileName(), QLatin1String(symbol));
    return *target != nullptr;
}

Loaded load()
{
    QElapsedTimer clock;
    clock.start();
    Loaded loaded;
    QString& error = loaded.error;
    // Never unloaded: decoding threads and frames still in use keep pointing into them.
    static std::unique_ptr<QLibrary> avutil, avcodec, avformat, swscale;
    // Each library is tried only if the one before it opened, so a null avformat below covers a
    // failure at any step, and error holds its reason.
    avutil = open("avutil", LIBAVUTIL_VERSION_MAJOR, &error);
    if (avutil)
        swscale = open("swscale", LIBSWSCALE_VERSION_MAJOR, &error);
    if (swscale)
        avcodec = open("avcodec", LIBAVCODEC_VERSION_MAJOR, &error);
    if (avcodec)
        avformat = open("avformat", LIBAVFORMAT_VERSION_MAJOR, &error);
    if (!avformat) {
        qCWarning(lcPreview) << "FFmpeg cannot be loaded:" << error;
        return loaded;
    }

    FfmpegLibrary& f = loaded.api;
// For av_free this becomes resolve(avutil.get(), "av_free", &f.av_free, &error). A field added to
// the table needs a line here too, or its pointer stays null.
#define CAMVELA_RESOLVE(library, name) resolve(library.get(), #name, &f.name, &error)
    CAMVELA_RESOLVE(avutil, av_dict_set);
    CAMVELA_RESOLVE(avutil, av_dict_free);
    CAMVELA_RESOLVE(avutil, av_strerror);
    CAMVELA_RESOLVE(avutil, av_log_set_level);
    CAMVELA_RESOLVE(avutil, av_malloc);
    CAMVELA_RESOLVE(avutil, av_free);
    CAMVELA_RESOLVE(avutil, av_frame_alloc);
    CAMVELA_RESOLVE(avutil, av_frame_clone);
    CAMVELA_RESOLVE(avutil, av_frame_free);
    CAMVELA_RESOLVE(avcodec, av_packet_alloc);
    CAMVELA_RESOLVE(avcodec, av_packet_free);
    CAMVELA_RESOLVE(avcodec, av_packet_unref);
    CAMVELA_RESOLVE(avcodec, avcodec_alloc_context3);
    CAMVELA_RESOLVE(avcodec, avcodec_free_context);
    CAMVELA_RESOLVE(avcodec, avcodec_parameters_to_context);
    CAMVELA_RESOLVE(avcodec, avcodec_open2);
    CAMVELA_RESOLVE(avcodec, avcodec_send_packet);
    CAMVELA_RESOLVE(avcodec, avcodec_receive_frame);
    CAMVELA_RESOLVE(avformat, avformat_network_init);
    CAMVELA_RESOLVE(avformat, avformat_alloc_context);
    CAMVELA_RESOLVE(avformat, avformat_open_input);
    CAMVELA_RESOLVE(avformat, avformat_find_stream_info);
    CAMVELA_RESOLVE(avformat, av_find_best_stream);
    CAMVELA_RESOLVE(avformat, av_read_frame);
    CAMVELA_RESOLVE(avformat, avformat_close_input);
    CAMVELA_RESOLVE(swscale, sws_getContext);
    CAMVELA_RESOLVE(swscale, sws_getCachedContext);
    CAMVELA_RESOLVE(swscale, sws_scale);
    CAMVELA_RESOLVE(swscale, sws_freeContext);
#undef CAMVELA_RESOLVE
    // FFmpeg is first called here, once every pointer is known to be set.
    if (error.isEmpty()) {
        f.avformat_network_init();
        // FFmpeg's own chatter (deprecated JPEG pixel formats, RTCP notes) would drown the debug log.
        f.av_log_set_level(AV_LOG_ERROR);
        qCInfo(lcPreview) << "FFmpeg libraries loaded in" << clock.elapsed() << "ms";
    } else {
        qCWarning(lcPreview) << "FFmpeg cannot be used:" << error;
    }
    return loaded;
}

} // namespace

const FfmpegLibrary* FfmpegLibrary::get(QString* error)
{
    // A static local is initialised once even when threads race for it; the others wait. A failure
    // is kept as well, so later calls do not try again.
    static const Loaded loaded = load();
    if (!loaded.error.isEmpty()) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}
