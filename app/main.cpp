#include "app/camvelaapp.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const Usage = "Usage: camvela [Qt options]\n"
                          "Desktop controller for pan/tilt/zoom cameras (VISCA over IP and USB UVC).\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Displays help on commandline options.\n"
                          "  -v, --version  Displays version information.\n"
                          "\n"
                          "Qt's own options (-platform, -style, ...) are accepted as well.\n"
                          "Settings, the log and preset snapshots are kept in the user's data folder.\n";

// Answered before the application object exists: it opens the settings and the window, which needs a display.
bool answeredInfoOption(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("camvela %s\n", CAMVELA_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (answeredInfoOption(argc, argv))
        return 0;
    // Nothing in the window draws through OpenGL (the preview's players bring their own video
    // output), yet on X11 Qt would load the system's GL driver at start: tens of MB resident for
    // nothing (llvmpipe maps all of LLVM). A value set by the user still wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QGuiApplication::setDesktopSettingsAware(true);
    CamvelaApp app(argc, argv);
    return app.exec();
}
