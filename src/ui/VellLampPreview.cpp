/*
 * Draws a small string of lamps at a fixed size, with a glow that can be switched. The lamp
 * pictures are taken once at construction and the glow is made from them right then, so changing
 * `lit` only repaints. Both the glow and the visible lamps go through drawLamps, which keeps them
 * aligned.
 */
#include "ui/VellLampPreview.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/VellArtwork.h"
#include "ui/VellBlur.h"
#include "ui/VellStyle.h"

namespace kestrove {
namespace {

constexpr double frameWidth = 54, frameHeight = 42, lampHeight = 23, glowRadius = 5;
constexpr int glowScale = 2; // the glow's pixels per point

const QColor amber = vell::rgb(1.0, 0.75, 0.34);

// Reads three entries without checking the count, so callers must have tested hasLamps first.
void drawLamps(QPainter& p, const std::vector<QImage>& lamps) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < 3; ++i) {
        const QImage& lamp = lamps[std::size_t(i)];
        if (lamp.isNull() || lamp.height() == 0) continue;
        const double w = lampHeight * lamp.width() / lamp.height();
        p.save();
        // Moving to the centre before turning makes each lamp rotate about its own middle.
        p.translate(VellLampPreview::lampCentre(i));
        p.rotate(VellLampPreview::lampTurn(i));
        p.drawImage(QRectF(-w / 2, -lampHeight / 2, w, lampHeight), lamp);
        p.restore();
    }
}

} // namespace

VellLampPreview::VellLampPreview(QQuickItem* parent) : VellPaintedItem(parent), lamps_(VellArtwork::lamps()) {
    if (hasLamps()) makeGlow();
    connect(this, &VellLampPreview::lampsChanged, this, [this] { update(); });
}

QPointF VellLampPreview::lampCentre(int i) {
    // The centres are (10, 21), (27, 26) and (44, 21); the middle lamp hangs lower to follow the
    // sagging wire.
    return QPointF(10 + 17 * i, i == 1 ? 26 : 21);
}

void VellLampPreview::setLit(bool on) {
    if (on == lit_) return;
    lit_ = on;
    emit lampsChanged();
}

void VellLampPreview::makeGlow() {
    QImage shape(int(frameWidth * glowScale), int(frameHeight * glowScale),
                 QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.scale(glowScale, glowScale);
        drawLamps(p, lamps_);
    }
    // Tinting first leaves only the lamps' outline in amber. The radius is scaled to pixels: 5
    // points become 10, so the blur adds 15 pixels on each side and 108 × 84 grows to 138 × 114.
    glow_ = vellBlur(vellTinted(shape, vell::withOpacity(amber, 0.8)), glowRadius * glowScale);
}

void VellLampPreview::paint(QPainter* p) {
    if (!hasLamps()) return;
    p->setRenderHint(QPainter::Antialiasing);
    // The frame is centred in the item.
    p->translate((width() - frameWidth) / 2, (height() - frameHeight) / 2);
    QPainterPath wire(QPointF(1, 4));
    wire.quadTo(QPointF(27, 26), QPointF(53, 4));
    QPen pen(vell::grey(0.65), 1.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p->strokePath(wire, pen);
    if (lit_ && !glow_.isNull()) {
        // Must match the margin vellBlur added: 15 pixels at 2 per point are 7.5 points, so the
        // glow starts at −7.5 and lines up with the lamps drawn over it.
        const double reach = double(vellBlurReach(glowRadius * glowScale)) / glowScale;
        p->drawImage(QRectF(-reach, -reach, frameWidth + 2 * reach, frameHeight + 2 * reach), glow_);
    }
    drawLamps(*p, lamps_);
}

} // namespace kestrove
