/*
 * Drives the preview map through a real window with synthetic mouse events, then reads back box
 * positions, style strings, signals and stored settings. Tests that need the window share one
 * settings object, one camera and one PreviewWin, rebuilt around each run. Places are stored as
 * offsets from the centre of the player area, so a test changes the store or drags a box, calls
 * moveBoxes() and compares pos() with centre plus offset. The layout, the settings dialog and the
 * choice of the opening place are also tested as separate objects or through a static function.
 */
#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "preview/absolutelayout.h"
#include "preview/boundingboxsettings.h"
#include "preview/mapwidgets.h"
#include "preview/previewwin.h"
#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// Serves both as the camera's id and as the key under which the tests read and write its map in
// the settings.
const QString CamId = QStringLiteral("127.0.0.71");

// A press, moves and release as the windowing system delivers them: moves carry the held button.
void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    // `held` is the button state after the event: a press includes its own button, a release no
    // longer does, and a move has NoButton as its cause. The global position is worked out at each
    // call, so it follows a widget that an earlier move has shifted.
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    // Delivered synchronously, so the caller can check the result on the next line without
    // waiting.
    QApplication::sendEvent(w, &event);
}
} // namespace

// The map's widgets and maths, and the settings dialog, without a stream.
class TstPreviewMap : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row too, so mapPlaces gets a new window
    // for each of its seven rows.
    void init();
    void cleanup();
    void layoutPlacesItemsAroundTheCentre();
    void layoutIndexesOutOfRangeGiveNull();
    void boxTitleIsCutAtFifteen_data();
    void boxTitleIsCutAtFifteen();
    void boxLooksAndCentreMarks();
    void clickRecallsDragDoesNot();
    void rightButtonDragMovesWithoutClick();
    void pictureInPictureDragSavesOnlyWithACamera();
    void mapPlaces_data();
    void mapPlaces();
    void storedMapIsLoadedPerCamera();
    void settingsDialogSelectsAndEmits();
    void settingsDialogEmptyTitleAsksForOne();
    void openingPlaceKeepsTheDeskClear_data();
    void openingPlaceKeepsTheDeskClear();

private:
    TestEnvironment env;
    AppSettings* settings = nullptr;
    PreviewWin* win = nullptr;
    IPCamera* cam = nullptr;
};

// The window is given the camera before it is shown. The wait for exposure matters because the
// tests compute from the player area's actual width and height.
void TstPreviewMap::init()
{
    settings = new AppSettings;
    cam = new IPCamera(CamId, QStringLiteral("map"), CamId);
    win = new PreviewWin(nullptr, nullptr, settings);
    win->setCurrentCamera(cam);
    win->resize(800, 600);
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win));
}

void TstPreviewMap::cleanup()
{
    // The window goes first: it was handed pointers to the camera and the settings, which must
    // outlive it.
    delete win;
    delete cam;
    delete settings;
}

void TstPreviewMap::layoutPlacesItemsAroundTheCentre()
{
    QWidget area;
    auto* layout = new AbsoluteLayout(&area);
    auto* a = new QLabel(QStringLiteral("a"));
    a->setFixedSize(40, 20);
    auto* b = new QLabel(QStringLiteral("b"));
    b->setFixedSize(10, 10);
    layout->addWidget(a, QPoint(-50, 30));
    layout->addWidget(b, QPoint(0, 0));
    // The odd size pins the rounding of the centre: 641 / 2 = 320 and 361 / 2 = 180. The origin
    // (7, 9) is non-zero so that adding it by mistake would show.
    layout->setGeometry(QRect(7, 9, 641, 361));
    QCOMPARE(a->geometry(), QRect(320 - 50, 180 + 30, 40, 20)); // the origin is not added
    QCOMPARE(b->pos(), QPoint(320, 180));
    // Items keep their offset, not their place: the new centre is (500, 250), so `a` moves to (500
    // - 50, 250 + 30) = (450, 280).
    layout->setGeometry(QRect(0, 0, 1000, 500));
    QCOMPARE(a->pos(), QPoint(450, 280));
    // Neither size follows the items or the geometry just set; the zero minimum lets the area
    // shrink below what its items cover.
    QCOMPARE(layout->sizeHint(), QSize(640, 360));
    QCOMPARE(layout->minimumSize(), QSize(0, 0));
}

void TstPreviewMap::layoutIndexesOutOfRangeGiveNull()
{
    AbsoluteLayout layout;
    // With one item the sole valid index is 0, so 1 is the first index past the end and -1 the
    // nearest one below.
    layout.addItem(new QSpacerItem(1, 1));
    QCOMPARE(layout.count(), 1);
    QVERIFY(!layout.itemAt(-1));
    QVERIFY(!layout.itemAt(1));
    QVERIFY(!layout.takeAt(5));
    QVERIFY(!layout.takeAt(-1));
    // Succeeds because the failed takeAt() calls removed nothing. A taken item belongs to the
    // caller, hence the delete at the end.
    QLayoutItem* item = layout.takeAt(0);
    QVERIFY(item);
    QCOMPARE(layout.count(), 0);
    delete item;
}

void TstPreviewMap::boxTitleIsCutAtFifteen_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("20 characters") << "ABCDEFGHIJKLMNOPQRST"
                                   << "ABCDEFGHIJKLMNO";
    // The boundary: exactly fifteen characters pass uncut, while the twenty of the row above lose
    // P to T.
    QTest::newRow("15 characters") << "ABCDEFGHIJKLMNO"
                                   << "ABCDEFGHIJKLMNO";
    QTest::newRow("short") << "Desk"
                           << "Desk";
    QTest::newRow("empty") << ""
                           << "";
}

void TstPreviewMap::boxTitleIsCutAtFifteen()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    // The title goes in through the window and is read from the box, so both the forwarding by
    // number and the cut are covered.
    win->setPresetTitle(2, title);
    QCOMPARE(win->box(2)->boxTitle(), shown);
}

void TstPreviewMap::boxLooksAndCentreMarks()
{
    BoundingBox* box = win->box(5);
    QCOMPARE(box->findChild<QLabel*>(QStringLiteral("presetNumberLabel"))->text(), QStringLiteral("5"));
    win->setSnapShotBackColor(5, QColor(255, 128, 0));
    // Each background call replaces the style of the one before: colour, then picture, then the
    // default image. The picture's path has a space, so the quotes inside url() are part of the
    // expected text.
    QVERIFY(box->backStyle().endsWith(QStringLiteral("rgb(255,128,0);}")));
    win->setSnapShotBoxBackground(5, QStringLiteral("/tmp/p q.png"));
    QCOMPARE(box->backStyle(), QStringLiteral("QWidget#backWidget{image: url('/tmp/p q.png');}"));
    win->setSnapShotBoxBackgroundDefault(5);
    QVERIFY(box->backStyle().contains(QStringLiteral("transback.png")));
    // The marks share one text, each replacing the last. A removed mark leaves a single space, not
    // an empty string.
    win->showBoxCenterDiamond(5);
    QCOMPARE(box->centerText(), QStringLiteral("*"));
    win->removeBoxCenter(5);
    QCOMPARE(box->centerText(), QStringLiteral(" "));
    win->showBoxCrossHair(5);
    QCOMPARE(box->centerText(), QStringLiteral("+"));
}

void TstPreviewMap::clickRecallsDragDoesNot()
{
    BoundingBox* box = win->box(4);
    box->show();
    win->moveBoxes();
    QSignalSpy clicked(box, &BoundingBox::presetClicked);
    // Press and release at the same point, with no move between them, count as a click; the signal
    // carries the box's number.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 4);

    // One pixel of movement makes it a drag: moved, stored, nothing recalled.
    const QPoint before = box->pos();
    sendMouse(box, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
    sendMouse(box, QEvent::MouseMove, QPoint(21, 20), Qt::NoButton, Qt::LeftButton);
    sendMouse(box, QEvent::MouseButtonRelease, QPoint(21, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(box->pos(), before + QPoint(1, 0));
    QWidget* area = win->playerWrapper();
    // The same sum the box must have stored: its new corner minus the halved area size. In an area
    // 780 by 500, a corner at (300, 200) would give (-90, -50).
    const QPoint offset = box->pos() - QPoint(area->width() / 2, area->height() / 2);
    QCOMPARE(settings->getCustomPresetPosition(CamId, 4), offset);

    // A re-layout keeps the dragged place, also after the area is resized.
    win->resize(900, 700);
    // The layout may follow the window's resize later, so wait until the area has really grown
    // before taking its new centre.
    QTRY_VERIFY(area->width() >= 860);
    win->moveBoxes();
    QCOMPARE(box->pos(), QPoint(area->width() / 2, area->height() / 2) + offset);
}

void TstPreviewMap::rightButtonDragMovesWithoutClick()
{
    BoundingBox* box = win->box(1);
    box->show();
    win->moveBoxes();
    QSignalSpy clicked(box, &BoundingBox::presetClicked);
    // A right click in place must not recall the preset, even without any movement.
    QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(clicked.size(), 0);

    // With no left press the grab point is (0, 0): the corner goes under the pointer.
    const QPoint start = box->pos();
    sendMouse(box, QEvent::MouseButtonPress, QPoint(30, 30), Qt::RightButton, Qt::RightButton);
    sendMouse(box, QEvent::MouseMove, QPoint(40, 35), Qt::NoButton, Qt::RightButton);
    sendMouse(box, QEvent::MouseButtonRelease, QPoint(40, 35), Qt::RightButton, Qt::NoButton);
    // The pointer travelled only (10, 5), from (30, 30) to (40, 35), but the box moves by the full
    // (40, 35) because the right press at (30, 30) is not taken as the grab point.
    QCOMPARE(box->pos(), start + QPoint(40, 35));
    QCOMPARE(clicked.size(), 0);
}

void TstPreviewMap::pictureInPictureDragSavesOnlyWithACamera()
{
    PictureInPicture* pip = win->pictureInPicture();
    pip->show();
    win->moveBoxes(); // nothing stored: the top-left corner
    QCOMPARE(pip->pos(), QPoint(0, 0));
    // Without a camera there is no map to save to: the drag still moves the picture by (25 - 5, 15
    // - 5) = (20, 10), but the camera's stored place stays null.
    win->setCurrentCamera(nullptr);
    sendMouse(pip, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(pip, QEvent::MouseMove, QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
    sendMouse(pip, QEvent::MouseButtonRelease, QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(pip->pos(), QPoint(20, 10));
    QCOMPARE(settings->getPictureInPicturePos(CamId), QPoint());

    // The picture still stands at (20, 10), so this drag of (15 - 5, 25 - 5) = (10, 20) ends at
    // (30, 30). That corner is stored relative to the centre, as for the boxes.
    win->setCurrentCamera(cam);
    sendMouse(pip, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(pip, QEvent::MouseMove, QPoint(15, 25), Qt::NoButton, Qt::LeftButton);
    sendMouse(pip, QEvent::MouseButtonRelease, QPoint(15, 25), Qt::LeftButton, Qt::NoButton);
    QWidget* area = win->playerWrapper();
    QCOMPARE(settings->getPictureInPicturePos(CamId), QPoint(30, 30) - QPoint(area->width() / 2, area->height() / 2));
}

void TstPreviewMap::mapPlaces_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    // column/row -1: the stored offset from the centre applies.
    QTest::newRow("box 1 grid") << 1 << QPoint() << 0 << 0;
    QTest::newRow("box 3 grid") << 3 << QPoint() << 2 << 0;
    // Boxes count from 1, row by row in threes: column = (box - 1) % 3, row = (box - 1) / 3. Box 5
    // gives 4 % 3 = 1 and 4 / 3 = 1.
    QTest::newRow("box 5 grid") << 5 << QPoint() << 1 << 1;
    QTest::newRow("box 7 grid") << 7 << QPoint() << 0 << 2;
    QTest::newRow("box 9 grid") << 9 << QPoint() << 2 << 2;
    QTest::newRow("box 2 stored") << 2 << QPoint(-300, 40) << -1 << -1;
    // A QPoint is null only when both coordinates are 0, so (12, 0) counts as a stored place and
    // must not fall back to the grid.
    QTest::newRow("box 8 stored x only") << 8 << QPoint(12, 0) << -1 << -1;
}

void TstPreviewMap::mapPlaces()
{
    QFETCH(int, box);
    QFETCH(QPoint, stored);
    QFETCH(int, column);
    QFETCH(int, row);
    // Grid rows write a null point here, which stands for "nothing stored".
    settings->setCustomPresetPosition(CamId, box, stored);
    // Two sizes show that places are recomputed from the centre; the odd one also exercises the
    // rounding of the halves.
    for (QSize size : {QSize(800, 600), QSize(1001, 777)}) {
        win->resize(size);
        QTest::qWait(0);
        QWidget* area = win->playerWrapper();
        QTRY_VERIFY(area->width() > 700);
        win->moveBoxes();
        const int cx = area->width() / 2;
        const int cy = area->height() / 2;
        const int s = area->layout()->spacing();
        // The grid is three cells of 160 by 81 with spacing s, centred: half its width is 240 + s,
        // half its height 121 + s after rounding down. With a centre of (400, 300) and s = 6, box
        // 5 lands at (154 + 166, 173 + 87) = (320, 260).
        const QPoint expected = column < 0 ? QPoint(cx, cy) + stored
                                           : QPoint(cx - 240 - s + column * (s + 160), cy - 121 - s + row * (s + 81));
        QCOMPARE(win->box(box)->pos(), expected);
    }
}

void TstPreviewMap::storedMapIsLoadedPerCamera()
{
    settings->setSnapShotType(CamId, 6, 2);
    settings->setSnapShotColor(CamId, 6, QColor(1, 2, 3));
    settings->setCenterType(CamId, 6, 2);
    settings->setBoxVisibility(CamId, 6, false);
    settings->setCustomPresetTitle(CamId, 6, QStringLiteral("Pulpit"));
    settings->setPictureInPicturePos(CamId, QPoint(-100, -50));
    // The values above went straight into the settings; this call makes the window read them into
    // its boxes.
    win->updateBoundingBoxes();
    QVERIFY(win->box(6)->backStyle().endsWith(QStringLiteral("rgb(1,2,3);}")));
    QCOMPARE(win->box(6)->centerText(), QStringLiteral("*"));
    // isHidden() reports the box's own hidden flag, whereas isVisible() would also depend on its
    // parents.
    QVERIFY(win->box(6)->isHidden());
    QCOMPARE(win->box(6)->boxTitle(), QStringLiteral("Pulpit"));
    win->moveBoxes();
    QWidget* area = win->playerWrapper();
    QCOMPARE(win->pictureInPicture()->pos(), QPoint(area->width() / 2 - 100, area->height() / 2 - 50));

    // Another camera has its own map: defaults.
    IPCamera other(QStringLiteral("127.0.0.72"), QStringLiteral("other"), QStringLiteral("127.0.0.72"));
    win->setCurrentCamera(&other);
    win->updateBoundingBoxes();
    QVERIFY(win->box(6)->backStyle().contains(QStringLiteral("transback.png")));
    QCOMPARE(win->box(6)->centerText(), QStringLiteral(" "));
    QVERIFY(!win->box(6)->isHidden());
    win->moveBoxes();
    QCOMPARE(win->pictureInPicture()->pos(), QPoint(0, 0));
    // `other` lives on this function's stack, while the window lives until cleanup(), so the
    // window must let go of it before the function returns.
    win->setCurrentCamera(cam);
}

void TstPreviewMap::settingsDialogSelectsAndEmits()
{
    BoundingBoxSettings dlg;
    // Buttons are found by object name, so renaming one in the dialog means changing it here as
    // well.
    auto button = [&dlg](const char* name) { return dlg.findChild<QPushButton*>(QLatin1String(name)); };
    QSignalSpy cross(&dlg, &BoundingBoxSettings::showCrossHairClicked);
    QSignalSpy colour(&dlg, &BoundingBoxSettings::chooseColorClicked);
    QSignalSpy reset(&dlg, &BoundingBoxSettings::resetAllBoxesClicked);
    QSignalSpy live(&dlg, &BoundingBoxSettings::useLiveVideoForBackgroundClicked);
    // Per-box buttons do nothing before a box is chosen; the others always emit.
    button("showCrossHairBtn")->click();
    button("chooseColorBtn")->click();
    button("resetBtn")->click();
    dlg.useLiveVideoForBackground();
    QCOMPARE(cross.size(), 0);
    QCOMPARE(colour.size(), 0);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(live.size(), 1);
    // -1 means that no box has been chosen yet.
    QCOMPARE(dlg.selectedBox(), -1);

    button("customPreset7")->click();
    QCOMPARE(dlg.selectedBox(), 7);
    // The chosen box is darker and framed.
    QVERIFY(button("customPreset7")->styleSheet().startsWith(QStringLiteral("QPushButton{background : #4f4f4f;")));
    QVERIFY(button("customPreset7")->styleSheet().contains(QStringLiteral("border : 2px solid #ffb000;")));
    QVERIFY(button("customPreset1")->styleSheet().startsWith(QStringLiteral("QPushButton{background : #666666;")));
    QVERIFY(!button("customPreset1")->styleSheet().contains(QStringLiteral("#ffb000")));
    button("showCrossHairBtn")->click();
    button("chooseColorBtn")->click();
    QCOMPARE(cross.size(), 1);
    // Per-box signals carry the chosen number. The clicks made before the choice left nothing in
    // these spies, so entry 0 belongs to the click just made.
    QCOMPARE(cross.at(0).at(0).toInt(), 7);
    QCOMPARE(colour.at(0).at(0).toInt(), 7);

    // The selection survives hiding and showing.
    dlg.show();
    dlg.hide();
    dlg.show();
    QCOMPARE(dlg.selectedBox(), 7);
}

void TstPreviewMap::settingsDialogEmptyTitleAsksForOne()
{
    BoundingBoxSettings dlg;
    QSignalSpy set(&dlg, &BoundingBoxSettings::setCustomPresetClicked);
    // The preview hands it to its main window's notice; no box opens.
    QSignalSpy notice(win, &PreviewWin::noticeRequested);
    dlg.findChild<QPushButton*>(QStringLiteral("customPreset2"))->click();
    dlg.findChild<QPushButton*>(QStringLiteral("setPresetBtn"))->click();
    QCOMPARE(notice.size(), 1);
    QCOMPARE(notice.at(0).at(0).toString(), QStringLiteral("Please enter preset title"));
    QVERIFY(!QApplication::activeModalWidget());
    // The refused attempt emits no preset, but box 2 stays chosen: with a title entered, the same
    // button then sends 2 and "Lectern".
    QCOMPARE(set.size(), 0);
    dlg.findChild<QLineEdit*>(QStringLiteral("presetTitleLabel"))->setText(QStringLiteral("Lectern"));
    dlg.findChild<QPushButton*>(QStringLiteral("setPresetBtn"))->click();
    QCOMPARE(set.size(), 1);
    QCOMPARE(set.at(0).at(0).toInt(), 2);
    QCOMPARE(set.at(0).at(1).toString(), QStringLiteral("Lectern"));
}

void TstPreviewMap::openingPlaceKeepsTheDeskClear_data()
{
    QTest::addColumn<QRect>("desk");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QSize>("size");
    const QSize full = PreviewWin::DefaultSize;
    // The desk leaves 1920 - 420 = 1500 pixels on the right but just 380 below, less than the 409
    // + 40 that the smallest window and its frame need.
    QTest::newRow("room on the right") << QRect(0, 0, 420, 700) << "right" << full;
    QTest::newRow("window at the right edge") << QRect(1500, 100, 420, 700) << "left" << full;
    QTest::newRow("wide window, room below") << QRect(0, 0, 1920, 500) << "below" << full;
    QTest::newRow("room only above") << QRect(0, 560, 1920, 520) << "above" << full;
    // 720 pixels remain on the right; the side frames take 16 and a gap of 8 is kept, leaving 696,
    // which is still above the minimum width of 658.
    QTest::newRow("too narrow a side: shrunk") << QRect(0, 0, 1200, 1080) << "right" << QSize(696, full.height());
    // 200 pixels on the left and 120 on the right cannot hold 658 + 16, and the desk takes the
    // full height, so the result is a null rectangle.
    QTest::newRow("no room for the smallest") << QRect(200, 0, 1600, 1080) << "" << QSize();
}

void TstPreviewMap::openingPlaceKeepsTheDeskClear()
{
    QFETCH(QRect, desk);
    QFETCH(QString, side);
    QFETCH(QSize, size);
    const QRect screen(0, 0, 1920, 1080);
    const QMargins frame(8, 32, 8, 8);
    const QRect place = PreviewWin::placeBeside(desk, PreviewWin::DefaultSize, QSize(658, 409), screen, frame);
    if (side.isEmpty()) {
        QVERIFY(place.isNull());
        return;
    }
    QCOMPARE(place.size(), size);
    // The returned place excludes the window frame, so the frame is added before checking that the
    // whole window is on screen and off the desk.
    const QRect outer = place.marginsAdded(frame);
    QVERIFY(screen.contains(outer));
    QVERIFY(!outer.intersects(desk));
    // QRect::right() and bottom() name the last pixel inside: a desk of width 1200 at 0 has
    // right() = 1199, so the strict comparisons still allow a window that starts at 1200.
    const QMap<QString, bool> sides {{"right", outer.left() > desk.right()},
                                     {"left", outer.right() < desk.left()},
                                     {"below", outer.top() > desk.bottom()},
                                     {"above", outer.bottom() < desk.top()}};
    QVERIFY2(
        sides.value(side),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));
}

// Supplies main() with the QApplication that widgets need. The .moc is included below because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TstPreviewMap)
#include "tst_previewmap.moc"
