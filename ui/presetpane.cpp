#include "ui/presetpane.h"

#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "ui/panechild.h"

#include <QPushButton>

PresetPane::PresetPane(QWidget* root, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
{
    static const char* const names[ButtonCount] = {"mem1", "mem2", "mem3", "mem4", "mem5",
                                                   "mem6", "mem7", "mem8", "mem9"};
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i] = paneChild<QPushButton>(root, names[i]);
    connect(m_hub, &CameraHub::imageDownloaded, this, &PresetPane::showSnapshot);
}

void PresetPane::showSnapshot(int presetNum)
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (presetNum < 1 || presetNum > PictureButtonCount || !cam)
        return;
    const QString path = getDownloadImagePath(cam->getCameraId(), presetNum);
    button(presetNum)->setStyleSheet(QStringLiteral("QPushButton{\n\theight : 40px;\n\timage : url('") + path
                                     + QStringLiteral("');\n}"));
}
