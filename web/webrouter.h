#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>

class QUrl;

// Rule sets of paramMiddleware.
enum QUERY_VALIDATION { ASSET_QUERY, PAGE_QUERY };

// The API routes, one per signal of HttpServerWrapper.
enum class WebApi {
    GetVMixSettings,
    GetVMixStatus,
    VmixSaveReconnect,
    SetVMixSourceVolume,
    SetVMixSourceMuted,
    SetVMixMasterVolume,
    SetVMixMasterMuted,
    VmixToggleStreaming,
    VmixToggleRecording,
    VmixTogglePlayList,
    VmixApplyTransition,
    VmixSetPreview,
    GetObsStatus,
    GetObsSettings,
    SetObsSourceVolume,
    SetObsSourceMuted,
    ObsToggleStreaming,
    ObsToggleRecording,
    ObsSetTransition,
    ObsSaveReconnect,
    GetCameraSettings,
    SaveCameraSettings,
    SetPreset,
    CheckImageDownloaded,
    RecallPreset,
    ConnectCam,
    ControlCam,
    StopControl,
    FocusAuto,
    GetCurrentCamInfo,
};

// What to do with one request, decided from its method and URL alone.
struct WebRoute
{
    enum class Kind { MethodNotAllowed, PageNotFound, BadRequest, File, Api };

    Kind kind = Kind::PageNotFound;
    // File: the path to serve (empty when the name can't be a file), its type, and for preset
    // pictures whether the theme's default picture stands in for a missing one.
    QString file;
    QByteArray contentType;
    bool useDefault = false;
    // A page request that names a theme: 1 dark, 0 light; -1 leaves the stored choice alone.
    int storeDarkTheme = -1;
    // Api: the route and its converted parameters in signal order.
    WebApi api = WebApi::GetVMixSettings;
    QVariantList args;
};

// Maps a request to a WebRoute. Pure: files are named, never opened, and the stored theme is an input.
class WebRouter
{
public:
    // resourceRoot ends with "/" (":/camvela-assets/html/"); downloadsFolder holds the preset pictures.
    WebRouter(const QString& resourceRoot, const QString& downloadsFolder);

    WebRoute route(int method, const QUrl& url, bool useDarkTheme) const;

    static QJsonObject processQuery(const QString& query);
    static bool paramMiddleware(const QJsonObject& query, QUERY_VALIDATION rule);
    // A "_name" that could leave its folder names no file.
    static bool isPlainFileName(const QString& name);
    // Text parameters reach the handlers with "+" and the query delimiters still encoded, as the pages
    // form-encode them; this restores what the page sent ("Desktop+Audio" names "Desktop Audio").
    static QString formValue(const QString& text);

    // The page and asset routes on their own, by query text.
    WebRoute page(const QString& query, const QString& pageSuffix, bool useDarkTheme) const;
    WebRoute asset(const QString& query) const;

    const QString& resourceRoot() const { return m_resourceRoot; }

private:
    QString m_resourceRoot;
    QString m_downloadsFolder;
};
