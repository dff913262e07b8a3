/*
 * Turns QML properties into repaints of the mark, its badge, its intro and its parts. A setter
 * stores its value and, when assignIfChanged reports a change, emits the signal and calls
 * update(); the scene graph later calls paint(), which hands the stored fields to MarkPainter.
 * Whatever depends on a protection state is looked up through protectionLook when needed, so no
 * item holds a copy that could go stale.
 */
#include "DesignSystem/Brand/MarkItems.h"

#include "DesignSystem/Brand/MarkPainter.h"
#include "DesignSystem/Brand/ProtectionLook.h"
#include "DesignSystem/Brand/StewardMarkGeometry.h"
#include "DesignSystem/Brand/SymbolGlyph.h"
#include "Support/AssignIfChanged.h"

#include <QPainter>

namespace steward {

StewardMarkCanvas::StewardMarkCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardMarkCanvas::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0)
        return;
    // The mark size sets only the stroke; the shape is scaled from the surface's width. An item 40
    // wide with markSize 20 is scaled for 40 but stroked as for 20.
    const double size = size_ > 0 ? size_ : width();
    MarkPainter::paintMarkView(*painter, QRectF(0, 0, width(), height()), size,
                               protectionLook(state_).mark);
}

void StewardMarkCanvas::setProtectionState(ProtectionState::Value state) {
    if (assignIfChanged(state_, state)) {
        // Also notifies accessibleLabel, which is worked out from the same state.
        emit protectionStateChanged();
        update();
    }
}

void StewardMarkCanvas::setMarkSize(qreal size) {
    if (assignIfChanged(size_, size)) {
        emit markSizeChanged();
        update();
    }
}

QString StewardMarkCanvas::accessibleLabel() const {
    return protectionLook(state_).label;
}

StewardMarkBadge::StewardMarkBadge(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardMarkBadge::paint(QPainter* painter) {
    const ProtectionLook look = protectionLook(state_);
    // A state without a badge leaves the surface clear; shown reports the same flag to QML.
    if (!look.badge || width() <= 0)
        return;
    MarkPainter::paintBadge(
        *painter, QRectF(0, 0, width(), height()),
        {symbolGlyph(look.symbol), look.symbolColor, look.badgeFill, look.ring, look.dashedRing});
}

void StewardMarkBadge::setProtectionState(ProtectionState::Value state) {
    if (assignIfChanged(state_, state)) {
        emit protectionStateChanged();
        update();
    }
}

void StewardMarkBadge::setMarkSize(qreal size) {
    if (assignIfChanged(size_, size)) {
        const double d = StewardMarkGeometry::badgeDiameter(size);
        // Set before the signal, so a handler already reads the new implicit size. paint() fits
        // the badge to the item's actual size, whatever that is.
        setImplicitSize(d, d);
        emit markSizeChanged();
        update();
    }
}

bool StewardMarkBadge::shown() const {
    return protectionLook(state_).badge;
}

qreal StewardMarkBadge::overhang() const {
    return StewardMarkGeometry::badgeOverhang;
}

StewardMarkIntroCanvas::StewardMarkIntroCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardMarkIntroCanvas::paint(QPainter* painter) {
    // There is no fallback to the width here: the mark size alone sets the scale, so the item can
    // be larger and leave room for circles that start further out.
    if (width() <= 0 || height() <= 0 || size_ <= 0)
        return;
    MarkPainter::paintIntro(*painter, QRectF(0, 0, width(), height()), size_, progress_, travel_);
}

void StewardMarkIntroCanvas::setProgress(qreal progress) {
    if (assignIfChanged(progress_, progress)) {
        emit progressChanged();
        update();
    }
}

void StewardMarkIntroCanvas::setMarkSize(qreal size) {
    if (assignIfChanged(size_, size)) {
        emit markSizeChanged();
        update();
    }
}

void StewardMarkIntroCanvas::setTravel(qreal travel) {
    if (assignIfChanged(travel_, travel)) {
        emit travelChanged();
        update();
    }
}

StewardMarkPart::StewardMarkPart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardMarkPart::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0)
        return;
    // Width gives the scale and mark size the stroke, as in StewardMarkCanvas, so parts stacked in
    // equal items line up.
    const double size = size_ > 0 ? size_ : width();
    MarkPainter::paintPart(*painter, QRectF(0, 0, width(), height()), size, part_, color_, fill_);
}

void StewardMarkPart::setPart(int part) {
    if (assignIfChanged(part_, part)) {
        emit partChanged();
        update();
    }
}

void StewardMarkPart::setMarkSize(qreal size) {
    if (assignIfChanged(size_, size)) {
        emit markSizeChanged();
        update();
    }
}

void StewardMarkPart::setColor(const QColor& color) {
    if (assignIfChanged(color_, color)) {
        emit colorChanged();
        update();
    }
}

void StewardMarkPart::setFill(bool fill) {
    if (assignIfChanged(fill_, fill)) {
        emit fillChanged();
        update();
    }
}

StewardMarkImageItem::StewardMarkImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void StewardMarkImageItem::paint(QPainter* painter) {
    // The image fills a square of this size at the origin, whatever the item's own width and
    // height.
    if (size_ <= 0)
        return;
    if (kind_ == AppIcon)
        MarkPainter::paintAppIcon(*painter, size_);
    else
        MarkPainter::paintMenuBar(*painter, size_);
}

void StewardMarkImageItem::setKind(Kind kind) {
    if (assignIfChanged(kind_, kind)) {
        emit kindChanged();
        update();
    }
}

void StewardMarkImageItem::setImageSize(qreal size) {
    if (assignIfChanged(size_, size)) {
        // Lets a layout reserve the square that paint() fills.
        setImplicitSize(size, size);
        emit imageSizeChanged();
        update();
    }
}

} // namespace steward
