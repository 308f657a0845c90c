#include "app/camvelaapp.h"

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setDesktopSettingsAware(true);
    CamvelaApp app(argc, argv);
    return app.exec();
}
