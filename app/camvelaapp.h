#pragma once

#include <QApplication>
#include <QString>

class AppSettings;

// The application object: owns every long-lived component and wires them together.
// Components reach it through camvelaApp().
class CamvelaApp : public QApplication
{
    Q_OBJECT

public:
    // argc is a reference: QApplication keeps it for the whole run.
    CamvelaApp(int& argc, char** argv);
    ~CamvelaApp() override;

    AppSettings* getAppSettings() const { return m_settings; }

    // The common modal message box.
    static void showMessage(const QString& text);

    // Sets "VLC_PLUGIN_PATH" to the application folder + "/plugins", replacing any value.
    static void setVlcPluginPath();

public slots:
    void onCameraError(const QString& str);

private:
    AppSettings* m_settings = nullptr;
};

// The running application object, or nullptr outside a CamvelaApp.
CamvelaApp* camvelaApp();
