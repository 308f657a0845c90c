#include "app/camvelaapp.h"
#include "control/camerahub.h"
#include "control/tallycontroller.h"
#include "preview/previewwin.h"
#include "tests/support/testenvironment.h"
#include "ui/cameraselectpane.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <functional>

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double MinimumContrast = 4.5;

// How a text reads where it is drawn: the commonest colour of its area is the background, the
// colour that stands out most from it is the text (the core of the glyphs, free of smoothing).
struct Reading
{
    QRgb background = 0;
    QRgb text = 0;
    double ratio = 0;
};

Reading read(const QImage& image, const QRegion& area)
{
    QHash<QRgb, int> counts;
    for (const QRect& r : area) {
        const QRect inside = r.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[image.pixel(x, y) | 0xff000000];
    }
    Reading reading;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = it.key();
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(it.key(), reading.background);
        if (ratio > reading.ratio) {
            reading.ratio = ratio;
            reading.text = it.key();
        }
    }
    return reading;
}

// Where a widget draws its text, in its own coordinates; empty when it shows none.
QRect textArea(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().trimmed().isEmpty() ? QRect() : label->contentsRect();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text().isEmpty() && edit->placeholderText().isEmpty())
            return QRect();
        // Inside the border.
        return edit->rect().adjusted(3, 3, -3, -3);
    }
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        if (box->isEditable() || box->currentText().isEmpty())
            return QRect(); // an editable one's text is its line edit's
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        option.subControls = QStyle::SC_All;
        return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty())
            return QRect();
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.textAlignment = group->alignment();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        return group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().trimmed().isEmpty())
            return QRect();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (qobject_cast<QRadioButton*>(w))
            return w->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, w);
        if (qobject_cast<QCheckBox*>(w))
            return w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
        // Inside the rounded border.
        return button->rect().adjusted(3, 3, -3, -3);
    }
    return QRect();
}

// Every text shown in `window` that reads below the minimum, described; and how many were read.
QStringList illegibleTexts(QWidget* window, int* readCount)
{
    const QImage image = window->grab().toImage();
    QStringList faults;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : qAsConst(widgets)) {
        if (w->window() != window || !w->isVisible())
            continue;
        const QRect area = textArea(w);
        if (area.isEmpty())
            continue;
        // What a child draws over it (a status light on a button) is the child's to answer for.
        QRegion region = QRegion(area).intersected(w->visibleRegion());
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible() && !child->isWindow())
                region -= child->geometry();
        if (region.isEmpty())
            continue;
        region.translate(w->mapTo(window, QPoint()));
        const Reading reading = read(image, region);
        ++*readCount;
        if (reading.ratio < MinimumContrast) {
            QString text = w->property("text").toString();
            if (text.isEmpty())
                text = w->property("title").toString();
            faults << QStringLiteral("%1 %2 \"%3\": %4 on %5 is %6:1")
                          .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text.left(40),
                               QColor(reading.text).name(), QColor(reading.background).name())
                          .arg(reading.ratio, 0, 'f', 2);
        }
    }
    return faults;
}

// Runs `open`, waits for a window it opened (modal ones from inside their own loop), hands it to
// `inspect`, then closes it. Without a new window, `inspect` gets the main window.
bool inspectOpened(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect)
{
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    bool done = false;
    QTimer poll;
    poll.setInterval(20);
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* opened = QApplication::activeModalWidget();
        if (!opened || before.contains(opened)) {
            opened = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
                    opened = w;
        }
        if (!opened && ++ticks < 25)
            return;
        poll.stop();
        inspect(opened ? opened : camvelaApp()->getMainWindow());
        if (auto* dialog = qobject_cast<QDialog*>(opened))
            dialog->reject();
        else if (opened)
            opened->close();
        done = true;
    });
    poll.start();
    open();
    return QTest::qWaitFor([&] { return done; }, 10000);
}

QAction* action(const char* name) { return camvelaApp()->getMainWindow()->findChild<QAction*>(QLatin1String(name)); }

// A widget as drawn in its window, over the window's own background (a widget grabbed alone is
// drawn over the plain palette colour instead).
QImage grabInWindow(QWidget* w)
{
    return w->window()->grab(QRect(w->mapTo(w->window(), QPoint()), w->size())).toImage();
}

// Mean relative luminance of a radio button's or check box's indicator.
double indicatorLuminance(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle::SubElement element
        = qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator;
    const QRect area = button->style()->subElementRect(element, &option, button);
    const QImage image = grabInWindow(button);
    double sum = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++count)
            sum += luminance(image.pixel(x, y));
    return count ? sum / count : 0;
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

// The application's one dark style, read from what is drawn: every text in the main window and its
// dialogs stands out from its background by 4.5:1 or more, and a checked radio button or check box
// looks filled where an unchecked one is empty.
class TstLegibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAndDialogsRead_data();
    void windowsAndDialogsRead();
    void buttonFacesRead_data();
    void buttonFacesRead();
    void menusRead();
    void checkedIndicatorsAreFilled_data();
    void checkedIndicatorsAreFilled();
};

void TstLegibility::initTestCase()
{
    QVERIFY(camvelaApp());
    QVERIFY(QTest::qWaitForWindowExposed(camvelaApp()->getMainWindow()));
}

void TstLegibility::windowsAndDialogsRead_data()
{
    QTest::addColumn<std::function<void()>>("open");
    const auto trigger = [](const char* name) {
        return std::function<void()>([name] {
            QAction* a = action(name);
            QVERIFY2(a, name);
            a->trigger();
        });
    };
    QTest::newRow("main window, compact") << std::function<void()>([] {});
    QTest::newRow("main window, advanced, status bar") << std::function<void()>([] {
        action("actionAdvancedMode")->trigger();
        if (!action("actionStatusBar")->isChecked())
            action("actionStatusBar")->trigger();
    });
    QTest::newRow("Multi Cameras") << trigger("actionMultiCameras");
    QTest::newRow("Tally") << trigger("actionTally");
    QTest::newRow("Web Server Setting") << trigger("actionWebServerSetting");
    QTest::newRow("Additional Input Setting") << trigger("actionJoyStick");
    QTest::newRow("Preset Setting") << trigger("actionPresetSetting");
    QTest::newRow("Image Preview Map") << trigger("actionBoundingBoxSetting");
    QTest::newRow("Snapshot Path") << trigger("actionSnapshotPath");
    QTest::newRow("preview window") << trigger("actionPreviewWindow");
    QTest::newRow("Help") << trigger("actionHelp");
    QTest::newRow("About Us") << trigger("actionAboutUs");
    QTest::newRow("a message for the operator")
        << std::function<void()>([] { PreviewWin::showMessage(QStringLiteral("Can not open your live stream.")); });
    QTest::newRow("tooltip") << std::function<void()>([] {
        QWidget* tv = camvelaApp()->getMainWindow()->findChild<QWidget*>(QStringLiteral("tvBtn"));
        QToolTip::showText(tv->mapToGlobal(QPoint(4, 4)), tv->toolTip(), tv);
    });
}

void TstLegibility::windowsAndDialogsRead()
{
    QFETCH(std::function<void()>, open);
    int count = 0;
    QStringList faults;
    QString title;
    QVERIFY(inspectOpened(open, [&](QWidget* window) {
        title = window->windowTitle();
        faults = illegibleTexts(window, &count);
    }));
    QToolTip::hideText();
    // Something was read: a walk that finds no text proves nothing.
    QVERIFY2(count > 0, qPrintable(title));
    QVERIFY2(faults.isEmpty(), qPrintable(title + QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
}

void TstLegibility::buttonFacesRead_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("tally");
    QTest::addColumn<QString>("face");
    for (const char* face : {"normal", "hovered", "pressed", "disabled"}) {
        // The style's own button, the camera buttons' styles, the tally colours.
        QTest::addRow("preset button, %s", face) << "mem7"
                                                 << "" << face;
        QTest::addRow("camera button, %s", face) << "connectCam1"
                                                 << "" << face;
        QTest::addRow("camera on program, %s", face) << "connectCam2"
                                                     << "program" << face;
        QTest::addRow("camera on preview, %s", face) << "connectCam3"
                                                     << "preview" << face;
    }
}

void TstLegibility::buttonFacesRead()
{
    QFETCH(QString, button);
    QFETCH(QString, tally);
    QFETCH(QString, face);
    CameraHub* hub = camvelaApp()->getCameraHub();
    QVector<TallyController::State> states(TallyController::SlotCount, TallyController::State::None);
    states[1] = TallyController::State::Program;
    states[2] = TallyController::State::Preview;
    hub->tally()->update(states, true);
    auto* b = camvelaApp()->getMainWindow()->findChild<QPushButton*>(button);
    QVERIFY(b);
    QCOMPARE(b->property("tally").toString(), tally);
    if (face == QLatin1String("hovered"))
        QTest::mouseMove(b, b->rect().center());
    else if (face == QLatin1String("pressed"))
        b->setDown(true);
    else if (face == QLatin1String("disabled"))
        b->setEnabled(false);
    QRegion area(b->rect().adjusted(3, 3, -3, -3));
    for (QWidget* child : b->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        area -= child->geometry();
    const Reading reading = read(grabInWindow(b), area);
    QTest::mouseMove(b->window(), QPoint(1, 1));
    b->setDown(false);
    b->setEnabled(true);
    hub->tally()->update({}, false);
    QVERIFY2(reading.ratio >= MinimumContrast,
             qPrintable(QStringLiteral("%1 on %2 is %3:1")
                            .arg(QColor(reading.text).name(), QColor(reading.background).name())
                            .arg(reading.ratio, 0, 'f', 2)));
}

void TstLegibility::menusRead()
{
    QMenuBar* bar = camvelaApp()->getMainWindow()->menuBar();
    int count = 0;
    QStringList faults;
    const QImage barImage = bar->grab().toImage();
    for (QAction* item : bar->actions()) {
        const Reading reading = read(barImage, bar->actionGeometry(item).adjusted(2, 2, -2, -2));
        ++count;
        if (reading.ratio < MinimumContrast)
            faults << item->text();
        QMenu* menu = item->menu();
        menu->popup(bar->mapToGlobal(bar->actionGeometry(item).bottomLeft()));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QImage image = menu->grab().toImage();
        for (QAction* entry : menu->actions()) {
            if (entry->isSeparator() || !entry->isVisible())
                continue;
            // The active entry too: it is drawn on the light highlight.
            menu->setActiveAction(entry);
            const QImage active = menu->grab().toImage();
            const QRect geometry = menu->actionGeometry(entry).adjusted(2, 2, -2, -2);
            for (const QImage& picture : {image, active}) {
                const Reading r = read(picture, geometry);
                ++count;
                if (r.ratio < MinimumContrast)
                    faults << QStringLiteral("%1: %2 on %3 is %4:1")
                                  .arg(entry->text(), QColor(r.text).name(), QColor(r.background).name())
                                  .arg(r.ratio, 0, 'f', 2);
            }
        }
        menu->hide();
    }
    QVERIFY(count > 10);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TstLegibility::checkedIndicatorsAreFilled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    // "Set" against "Recall" is the choice between storing and recalling a preset on the live camera.
    QTest::newRow("Set radio") << "presetMode" << true;
    QTest::newRow("Store exposure box") << "storeExposure" << true;
    QTest::newRow("Set radio, disabled") << "presetMode" << false;
    QTest::newRow("Store exposure box, disabled") << "storeExposure" << false;
}

void TstLegibility::checkedIndicatorsAreFilled()
{
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    auto* button = camvelaApp()->getMainWindow()->findChild<QAbstractButton*>(name);
    QVERIFY(button);
    const bool was = button->isChecked();
    button->setEnabled(enabled);
    // A radio button cannot be unchecked by itself: its group's other member takes the check.
    auto* other = qobject_cast<QRadioButton*>(button)
        ? camvelaApp()->getMainWindow()->findChild<QRadioButton*>(QStringLiteral("recallMode"))
        : nullptr;
    if (other)
        other->setChecked(true);
    else
        button->setChecked(false);
    const double unchecked = indicatorLuminance(button);
    button->setChecked(true);
    const double checked = indicatorLuminance(button);
    if (other)
        other->setChecked(!was);
    button->setChecked(was);
    button->setEnabled(true);
    // Filled and light when checked, an empty dark ring or box when not: the two far apart (measured
    // as a contrast ratio between their mean luminances), and the right way round.
    const double ratio = (checked + 0.05) / (unchecked + 0.05);
    QVERIFY2(ratio >= 2.0, qPrintable(QStringLiteral("checked %1, unchecked %2").arg(checked).arg(unchecked)));
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstLegibility tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_legibility.moc"
