/*
 * Draws the two help pictures, the game controller with its labels and the table of keyboard
 * shortcuts. Both start with paintSheet, which paints the background and title and leaves the
 * painter in a fixed design coordinate system, so the later positions are plain design units. The
 * controller has coordinates of its own, and one transform both draws it and places the ends of
 * its label lines. Text goes through StrokeFont and needs no system font.
 */
#include "helpsheets.h"

#include "strokefont.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <QTransform>

namespace {

const QColor Sheet(0x2b, 0x2b, 0x2b);
const QColor Frame(0x1f, 0x1f, 0x1f);
const QColor Body(0x55, 0x55, 0x55);
const QColor Detail(0x3a, 0x3a, 0x3a);
const QColor Light(0xc9, 0xc9, 0xc9);
const QColor Accent(0xf5, 0xa6, 0x23);

// The sheet's background and its title; returns the scale from the design size to the area.
void paintSheet(QPainter& p, const QRectF& area, const QSizeF& design, const QString& title, const QColor& ink)
{
    // The smaller ratio fits the whole design into the area, and the translation centres it. An
    // 800 x 720 design in a 400 x 720 area gets scale 0.5 and starts at y 360 - 180 = 180.
    const qreal s = qMin(area.width() / design.width(), area.height() / design.height());
    p.translate(area.center() - QPointF(design.width() * s / 2, design.height() * s / 2));
    p.scale(s, s);
    p.setPen(QPen(Frame, 3));
    p.setBrush(Sheet);
    // The inset of 2 keeps the frame's pen, 1.5 on either side of the line, inside the sheet.
    p.drawRoundedRect(QRectF(QPointF(2, 2), design - QSizeF(4, 4)), 14, 14);
    StrokeFont::drawCentred(p, QPointF(design.width() / 2, 44), title, 24, ink);
    p.setPen(QPen(Accent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(design.width() / 2 - 60, 72), QPointF(design.width() / 2 + 60, 72));
}

// Lines are 1.9 cap heights apart, so a cap height of 11 gives steps of 20.9. `width` counts only
// with `alignRight`, where the lines end at origin.x + width; the first line can have its own
// colour.
void drawLines(QPainter& p, QPointF origin, const QStringList& lines, qreal capHeight, const QColor& first,
               const QColor& rest, bool alignRight = false, qreal width = 0)
{
    for (int i = 0; i < lines.size(); ++i) {
        const qreal shift = alignRight ? width - StrokeFont::textWidth(lines.at(i), capHeight) : 0;
        StrokeFont::drawText(p, origin + QPointF(shift, i * capHeight * 1.9), lines.at(i), capHeight,
                             i == 0 ? first : rest);
    }
}

// The controller in its own coordinates: body about 530 wide, centred on (400, 380).
QPainterPath controllerBody()
{
    // The outline is symmetrical about x 400: a point at x has its partner at 800 - x, such as 665
    // and 135. A change on one side needs the same change on the other.
    QPainterPath body;
    body.moveTo(250, 250);
    body.cubicTo(330, 235, 470, 235, 550, 250);
    body.cubicTo(620, 262, 650, 330, 665, 420);
    body.cubicTo(680, 500, 640, 545, 600, 522);
    body.cubicTo(570, 505, 545, 462, 520, 447);
    body.cubicTo(470, 430, 330, 430, 280, 447);
    body.cubicTo(255, 462, 230, 505, 200, 522);
    body.cubicTo(160, 545, 120, 500, 135, 420);
    body.cubicTo(150, 330, 180, 262, 250, 250);
    return body;
}

struct Callout
{
    QPointF at; // on the controller, in its own coordinates
    QStringList lines;
};

void paintController(QPainter& p, const QColor& ink)
{
    // The shoulder buttons come before the body, which then covers their lower edges.
    p.setPen(QPen(Light, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Detail);
    p.drawRoundedRect(QRectF(245, 228, 110, 26), 10, 10); // LB
    p.drawRoundedRect(QRectF(445, 228, 110, 26), 10, 10); // RB
    p.setBrush(Body);
    p.drawPath(controllerBody());

    const auto stick = [&](QPointF c) {
        p.setPen(QPen(Frame, 3));
        p.setBrush(Detail);
        p.drawEllipse(c, 34, 34);
        p.setBrush(QColor(0x6a, 0x6a, 0x6a));
        p.drawEllipse(c, 22, 22);
    };
    // The stick, pad and small button positions are repeated as label targets in paintGamepad, so
    // moving one here means moving its target there.
    stick(QPointF(290, 318));
    stick(QPointF(465, 398));

    // The direction pad.
    p.setPen(QPen(Frame, 3));
    p.setBrush(Detail);
    QPainterPath cross;
    cross.addRoundedRect(QRectF(322, 366, 28, 84), 5, 5);
    cross.addRoundedRect(QRectF(294, 394, 84, 28), 5, 5);
    // Merging the two bars gives a single outline. Otherwise the frame's pen would also draw the
    // edges inside the crossing, and the odd-even rule would leave its middle unfilled.
    p.drawPath(cross.simplified());

    // View, guide and menu.
    p.drawRoundedRect(QRectF(354, 310, 24, 16), 6, 6);
    p.drawRoundedRect(QRectF(422, 310, 24, 16), 6, 6);
    p.setBrush(QColor(0x6a, 0x6a, 0x6a));
    p.drawEllipse(QPointF(400, 276), 18, 18);

    struct Face
    {
        QPointF centre;
        QColor colour;
        const char* letter;
    };
    const Face faces[] = {
        {{540, 280}, QColor(0xe8, 0xc5, 0x47), "Y"},
        {{508, 314}, QColor(0x4a, 0x90, 0xd9), "X"},
        {{572, 314}, QColor(0xd9, 0x53, 0x4f), "B"},
        {{540, 348}, QColor(0x5f, 0xb8, 0x5f), "A"},
    };
    for (const Face& face : faces) {
        p.setPen(QPen(Frame, 3));
        p.setBrush(face.colour);
        p.drawEllipse(face.centre, 18, 18);
        StrokeFont::drawCentred(p, face.centre, QString::fromLatin1(face.letter), 14, Frame);
    }
    Q_UNUSED(ink)
}

void paintGamepad(QPainter& p, const QRectF& area, const QColor& ink)
{
    const QSizeF design(800, 720);
    paintSheet(p, area, design, QStringLiteral("GAME CONTROLLER"), ink);

    // The controller is drawn smaller than its own coordinates, between the two label columns.
    QTransform place;
    // QTransform applies the last call to a point first: the controller's centre (400, 380) moves
    // to the origin, is scaled, then lands on (400, 390). The left shoulder target (300, 232)
    // becomes (330, 286.4).
    place.translate(400, 390);
    place.scale(0.7, 0.7);
    place.translate(-400, -380);

    const qreal cap = 11;
    const qreal columnWidth = 196;
    const qreal leftEdge = 24;
    const qreal rightEdge = 800 - 24 - columnWidth;
    // Labels sit in two columns, plus view and menu above the controller; leaders never cross.
    struct Placed
    {
        Callout callout;
        qreal y;
    };
    const Placed left[] = {
        {{{300, 232}, {"LB", "ZOOM IN"}}, 170},
        {{{290, 318}, {"LEFT STICK PRESS", "OSD MENU"}}, 262},
        {{{336, 408}, {"D-PAD", "PAN AND TILT", "(8 DIRECTIONS)"}}, 420},
    };
    const Placed right[] = {
        {{{500, 232}, {"RB", "ZOOM OUT"}}, 150},
        {{{465, 398}, {"RIGHT STICK PRESS", "ZOOM IN WHILE HELD,", "HOME ON RELEASE"}}, 500},
    };

    p.save();
    // `true` combines this transform with the sheet's own; without it the scaling and centring
    // from paintSheet would be lost.
    p.setTransform(place, true);
    paintController(p, ink);
    p.restore();

    const auto dot = [&](QPointF at) {
        p.setPen(Qt::NoPen);
        p.setBrush(Accent);
        p.drawEllipse(at, 4, 4);
    };
    const QPen leaderPen(Light, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const Placed& l : left) {
        p.setPen(leaderPen);
        // The target is mapped by hand because the controller's transform is already undone, which
        // keeps line widths and dots at sheet size. The line ends 6 units short of the label
        // column, half a cap height above the first text line's y.
        p.drawLine(place.map(l.callout.at), QPointF(leftEdge + columnWidth + 6, l.y - cap / 2));
        dot(place.map(l.callout.at));
        drawLines(p, QPointF(leftEdge, l.y), l.callout.lines, cap, Accent, ink, true, columnWidth);
    }
    for (const Placed& r : right) {
        p.setPen(leaderPen);
        p.drawLine(place.map(r.callout.at), QPointF(rightEdge - 6, r.y - cap / 2));
        dot(place.map(r.callout.at));
        drawLines(p, QPointF(rightEdge, r.y), r.callout.lines, cap, Accent, ink);
    }
    // View and menu: straight up from the buttons, the labels beside the lines' tops.
    const qreal topY = 120;
    // The targets map to x 376.2 and 423.8. The view label goes to the left of its line and is
    // right-aligned, ending 8 units before it; the menu label starts 8 units after its line.
    for (const bool view : {true, false}) {
        const QPointF at = place.map(view ? QPointF(366, 318) : QPointF(434, 318));
        p.setPen(leaderPen);
        p.drawLine(at, QPointF(at.x(), topY - cap));
        dot(at);
        const QStringList lines = view ? QStringList {"VIEW", "OSD BACK"} : QStringList {"MENU", "OSD ENTER"};
        const qreal width = StrokeFont::textWidth(lines.at(1), cap);
        drawLines(p, QPointF(view ? at.x() - 8 - width : at.x() + 8, topY), lines, cap, Accent, ink, view, width);
    }
    // The face buttons by their colours and letters.
    const struct
    {
        QColor colour;
        const char* letter;
        const char* action;
    } legend[] = {
        {QColor(0xe8, 0xc5, 0x47), "Y", "RECALL PRESET 3"},
        {QColor(0x4a, 0x90, 0xd9), "X", "RECALL PRESET 2"},
        {QColor(0xd9, 0x53, 0x4f), "B", "AUTO FOCUS ON/OFF"},
        {QColor(0x5f, 0xb8, 0x5f), "A", "RECALL PRESET 1"},
    };
    // The rows fall at y 250, 294, 338 and 382, between the two labels of the right column, at 150
    // and 500. Their colours and letters repeat those in paintController and must stay equal to
    // them.
    qreal y = 250;
    for (const auto& entry : legend) {
        const QPointF centre(rightEdge + 12, y - cap / 2);
        p.setPen(QPen(Frame, 2));
        p.setBrush(entry.colour);
        p.drawEllipse(centre, 12, 12);
        StrokeFont::drawCentred(p, centre, QString::fromLatin1(entry.letter), 10, Frame);
        StrokeFont::drawText(p, QPointF(rightEdge + 32, y), QString::fromLatin1(entry.action), cap, ink);
        y += 44;
    }

    const QStringList notes {
        QStringLiteral("BUTTONS 15 AND 16: FOCUS NEAR AND FAR"),
        QStringLiteral("PRESETS, MENU KEYS AND AUTO FOCUS ACT WHEN LET GO."),
        QStringLiteral("MOVES AND ZOOM RUN WHILE HELD."),
    };
    for (int i = 0; i < notes.size(); ++i)
        StrokeFont::drawCentred(p, QPointF(400, 640 + i * 24), notes.at(i), 10, Light);
}

void keycap(QPainter& p, const QRectF& cap, const QString& key, const QColor& ink)
{
    p.setPen(QPen(Frame, 2));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRoundedRect(cap, 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0x9a, 0x9a));
    // The key's top is inset more below than above, which shows a thicker front edge. In a cap 34
    // high it runs from 3 to 27 with its middle at 15, so the letter is lifted 2 units from the
    // cap's middle at 17.
    p.drawRoundedRect(cap.adjusted(4, 3, -4, -7), 5, 5);
    StrokeFont::drawCentred(p, cap.center() - QPointF(0, 2), key, 13, ink);
}

// Each row must hold at least two strings, the key and its action, since both are read without a
// check.
void paintKeyTable(QPainter& p, QPointF topLeft, const QString& heading, const QList<QStringList>& rows,
                   const QColor& ink)
{
    StrokeFont::drawText(p, topLeft + QPointF(0, 14), heading, 14, Accent);
    qreal y = topLeft.y() + 40;
    for (const QStringList& row : rows) {
        keycap(p, QRectF(topLeft.x(), y, 54, 34), row.at(0), ink);
        // 17 is the middle of the 34-unit keycap and 6 is half the text's cap height.
        StrokeFont::drawText(p, QPointF(topLeft.x() + 70, y + 17 + 6), row.at(1), 12, ink);
        y += 41;
    }
}

void paintHotkeys(QPainter& p, const QRectF& area, const QColor& ink)
{
    const QSizeF design(720, 540);
    paintSheet(p, area, design, QStringLiteral("KEYBOARD SHORTCUTS"), ink);

    QList<QStringList> presets;
    for (int n = 1; n <= 9; ++n)
        presets << QStringList {QStringLiteral("F%1").arg(n), QStringLiteral("RECALL PRESET %1").arg(n)};
    const QList<QStringList> camera {
        {"W", "TILT UP"},   {"S", "TILT DOWN"},      {"A", "PAN LEFT"},
        {"D", "PAN RIGHT"}, {"Q", "ZOOM IN (TELE)"}, {"E", "ZOOM OUT (WIDE)"},
    };
    // Rows start 40 below the table's top and are 41 apart. Nine presets therefore end at 92 + 40
    // + 8 * 41 + 34 = 494 on a sheet 540 high.
    paintKeyTable(p, QPointF(48, 92), QStringLiteral("PRESETS"), presets, ink);
    paintKeyTable(p, QPointF(390, 92), QStringLiteral("CAMERA"), camera, ink);

    const QList<QStringList> notes {
        {"A PRESET IS RECALLED WHEN", "ITS KEY IS LET GO."},
        {"THE CAMERA MOVES WHILE", "A KEY IS HELD."},
        {"TURN THE KEYS ON IN SETTINGS >", "ADDITIONAL INPUT SETTING."},
    };
    // The six camera rows end at y 371, so the notes start below them in the same column. Another
    // camera row would reach 412 and run into the first note.
    qreal y = 400;
    for (const QStringList& note : notes) {
        drawLines(p, QPointF(390, y), note, 9, Light, Light);
        y += 44;
    }
}

} // namespace

GlyphPainter gamepadHelpGlyph() { return paintGamepad; }

GlyphPainter hotkeyHelpGlyph() { return paintHotkeys; }
