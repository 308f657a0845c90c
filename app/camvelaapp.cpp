#include "app/camvelaapp.h"

#include "app/appsettings.h"
#include "app/logcategories.h"

#include <QMessageBox>

CamvelaApp::CamvelaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before anything that loads the video library.
    setVlcPluginPath();
    m_settings = new AppSettings();
    qCInfo(lcApp) << "data folder" << AppSettings::dataFolder();
}

CamvelaApp::~CamvelaApp()
{
    delete m_settings;
    m_settings = nullptr;
}

void CamvelaApp::setVlcPluginPath()
{
    const QString path = applicationDirPath() + QStringLiteral("/plugins");
    qputenv("VLC_PLUGIN_PATH", path.toUtf8());
}

void CamvelaApp::showMessage(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Camvela App"));
    box.setText(text);
    box.exec();
}

void CamvelaApp::onCameraError(const QString& str) { showMessage(str); }

CamvelaApp* camvelaApp() { return qobject_cast<CamvelaApp*>(QCoreApplication::instance()); }
