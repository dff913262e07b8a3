/*
 * Draws the navigation icons from short SVG-style path strings. NavGlyph ties a glyph to its raw
 * name and strings; tokenize cuts a string into letters and numbers, Parser runs these as commands
 * into a QPainterPath, and NavIconPainter scales that from a 24-unit grid and strokes it. The
 * NavIcon item and the sheet image share this painter. Unreadable path data is passed over, read
 * as zero or ends the reading, and no error is reported.
 */
#include "DesignSystem/Brand/NavIcons.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace steward {

QList<NavGlyph::Value> NavGlyph::all() {
    // fromRawValue and the icon sheet know only the glyphs listed here, so a new one must be added
    // here as well as to both switches.
    return {Overview, Boundaries, Guidance, Circle};
}

QString NavGlyph::rawValue(Value glyph) {
    switch (glyph) {
    case Overview:
        return QStringLiteral("overview");
    case Boundaries:
        return QStringLiteral("boundaries");
    case Guidance:
        return QStringLiteral("guidance");
    case Circle:
        return QStringLiteral("circle");
    }
    return {};
}

std::optional<NavGlyph::Value> NavGlyph::fromRawValue(const QString& raw) {
    for (Value glyph : all())
        if (rawValue(glyph) == raw)
            return glyph;
    return std::nullopt;
}

QStringList NavGlyph::paths(Value glyph) {
    switch (glyph) {
    case Overview:
        return {QStringLiteral("M3.5 10.2L12 3.2l8.5 7V20.8h-5.5v-5a3 3 0 0 0-6 0v5H3.5z")};
    case Boundaries:
        return {QStringLiteral("M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z")};
    case Guidance:
        // Two half arcs make the circle, because an arc that ends where it starts has no chord and
        // arcTo draws nothing for it.
        return {QStringLiteral("M12 10.4a3.4 3.4 0 1 0 0-6.8 3.4 3.4 0 0 0 0 6.8z"),
                QStringLiteral("M4.5 21v-2.3c0-3.4 3.4-6.2 7.5-6.2s7.5 2.8 7.5 6.2V21"),
                QStringLiteral(
                    "M12 14.2l2.6 1v2.1c0 1.6-1.1 2.7-2.6 3.2-1.5-.5-2.6-1.6-2.6-3.2v-2.1z")};
    case Circle:
        return {QStringLiteral("M14.3 5.6a2.3 2.3 0 1 1-4.6 0 2.3 2.3 0 0 1 4.6 0z"),
                QStringLiteral("M7.8 16.85a2.3 2.3 0 1 1-4.6 0 2.3 2.3 0 0 1 4.6 0z"),
                QStringLiteral("M20.8 16.85a2.3 2.3 0 1 1-4.6 0 2.3 2.3 0 0 1 4.6 0z"),
                QStringLiteral("M8.03 6.74A7.5 7.5 0 0 0 4.5 13.36"),
                QStringLiteral("M8.48 19.72A7.5 7.5 0 0 0 15.52 19.72"),
                QStringLiteral("M19.5 12.84A7.5 7.5 0 0 0 15.97 6.74")};
    }
    return {};
}

namespace NavIconPath {

namespace {

bool isLetter(char32_t c) {
    return QChar::isLetter(c);
}

// A decimal number, optionally with an exponent: [+-] digits [. digits]
// [e [+-] digits], with at least one digit before the exponent.
std::optional<double> readNumber(const QString& token) {
    qsizetype i = 0;
    const qsizetype n = token.size();
    auto digits = [&] {
        qsizetype start = i;
        while (i < n && token[i] >= u'0' && token[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (token[i] == u'+' || token[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && token[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < n && token[i] == u'e') {
        ++i;
        if (i < n && (token[i] == u'+' || token[i] == u'-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = token.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isCommand(const QString& token) {
    const QList<uint> ucs = token.toUcs4();
    return ucs.size() == 1 && isLetter(ucs.first());
}

constexpr double degrees = 180.0 / std::numbers::pi;

// Walks the tokens with one position, at_. current_ and start_ are kept up to date even while
// nothing is drawn, and control_ counts only while cubic_ is set.
class Parser {
public:
    explicit Parser(QStringList tokens) : tokens_(std::move(tokens)) {}

    QPainterPath run() {
        while (at_ < tokens_.size()) {
            // Without a new letter the last command repeats, so "a" with fourteen numbers draws
            // two arcs. Each pass must move at_ or change command_, or the loop would not end.
            if (isCommand(tokens_[at_])) {
                command_ = tokens_[at_].toUcs4().first();
                ++at_;
            }
            if (!step())
                break;
        }
        return path_;
    }

private:
    // Applies the current command once. False when its numbers run past
    // the end: the incomplete command is dropped and reading stops.
    bool step() {
        const bool relative = QChar::isLower(command_);
        const char32_t upper = QChar::toUpper(command_);
        // Lower-case commands count from the current point. base stays fixed for the whole
        // command, so all points of a relative cubic share one origin.
        const QPointF base = relative ? current_ : QPointF(0, 0);
        auto point = [&](int i) { return base + QPointF(number(i), number(i + 1)); };

        switch (upper) {
        case U'M': {
            if (!has(2))
                return false;
            const QPointF p = point(0);
            at_ += 2;
            path_.moveTo(p);
            current_ = start_ = p;
            started_ = true;
            // Further pairs after a move are lines: "M1 1 5 5" moves to 1, 1 and draws to 5, 5.
            command_ = relative ? U'l' : U'L';
            cubic_ = false;
            return true;
        }
        case U'L':
            if (!has(2))
                return false;
            lineTo(point(0));
            at_ += 2;
            cubic_ = false;
            return true;
        case U'H':
            if (!has(1))
                return false;
            // y must come from current_, as base is zero for an absolute H. At x = 20.5, "h-5.5"
            // leads to 15.
            lineTo({base.x() + number(0), current_.y()});
            at_ += 1;
            cubic_ = false;
            return true;
        case U'V':
            if (!has(1))
                return false;
            lineTo({current_.x(), base.y() + number(0)});
            at_ += 1;
            cubic_ = false;
            return true;
        case U'C': {
            if (!has(6))
                return false;
            const QPointF c1 = point(0), c2 = point(2), end = point(4);
            at_ += 6;
            cubicTo(c1, c2, end);
            return true;
        }
        case U'S': {
            if (!has(4))
                return false;
            // Mirrors the last control point in the current point: control (4, 0) and current (4,
            // 4) give (4, 8). After anything but a cubic, the current point itself serves.
            const QPointF c1 = cubic_ ? 2 * current_ - control_ : current_;
            const QPointF c2 = point(0), end = point(2);
            at_ += 4;
            cubicTo(c1, c2, end);
            return true;
        }
        case U'A': {
            if (!has(7))
                return false;
            // The second radius and the rotation are counted but not read, as arcs here are
            // circular; the built-in paths give equal radii and no rotation.
            const double rx = number(0);
            const bool large = flag(3);
            const bool sweep = flag(4);
            const QPointF end = base + QPointF(number(5), number(6));
            at_ += 7;
            arcTo(rx, large, sweep, end);
            cubic_ = false;
            return true;
        }
        case U'Z':
            if (started_)
                path_.closeSubpath();
            current_ = start_;
            cubic_ = false;
            // Z uses no numbers, so repeating it on one would loop forever. The number starts an
            // absolute line instead, even after a lower-case z.
            if (at_ < tokens_.size() && !isCommand(tokens_[at_])) {
                if (readNumber(tokens_[at_]))
                    command_ = U'L';
                else
                    ++at_; // a stray token (a lone sign or stop) is passed over
            }
            return true;
        default:
            // An unknown command passes over the token after it, and each
            // further number by repeating.
            ++at_;
            return true;
        }
    }

    // Counts tokens without judging them; number() and flag() read an unreadable one as 0.
    bool has(qsizetype count) const { return at_ + count <= tokens_.size(); }
    double number(qsizetype i) const { return readNumber(tokens_[at_ + i]).value_or(0); }
    bool flag(qsizetype i) const { return readNumber(tokens_[at_ + i]).value_or(0) != 0; }

    void lineTo(QPointF p) {
        // Before the first move nothing is drawn, but the point still advances so later relative
        // commands keep their place.
        if (started_)
            path_.lineTo(p);
        current_ = p;
    }

    void cubicTo(QPointF c1, QPointF c2, QPointF end) {
        if (started_)
            path_.cubicTo(c1, c2, end);
        control_ = c2;
        current_ = end;
        cubic_ = true;
    }

    // A circular arc of radius rx (raised to half the chord when short)
    // from the current point to `end`.
    void arcTo(double rx, bool large, bool sweep, QPointF end) {
        const QPointF p0 = current_;
        const double dx = (p0.x() - end.x()) / 2;
        const double dy = (p0.y() - end.y()) / 2;
        const double h2 = dx * dx + dy * dy;
        current_ = end;
        // h2 is half the chord, squared, and divides below, so coinciding ends must leave here.
        if (h2 == 0 || !std::isfinite(h2))
            return;
        double r = rx;
        // A circle has to span the chord: half chord 3 with radius 2 is raised to 3, giving a half
        // circle.
        if (r * r < h2)
            r = std::sqrt(h2);
        // The centre's distance from the chord's middle, in half chords: half chord 3 and radius 5
        // give √(16 / 9) = 4/3, or 4 units. The sign then picks one of the two circles that fit,
        // by the flags.
        double q = std::sqrt(std::max((r * r - h2) / h2, 0.0));
        if (large == sweep)
            q = -q;
        const double cx = (p0.x() + end.x()) / 2 + dy * q;
        const double cy = (p0.y() + end.y()) / 2 - dx * q;
        const double a0 = std::atan2(p0.y() - cy, p0.x() - cx);
        const double a1 = std::atan2(end.y() - cy, end.x() - cx);
        // Angles grow clockwise on screen (y down); Qt's grow the other way.
        const double turn = 2 * std::numbers::pi;
        // For "a3 3 0 0 0-6 0" the start is at 0° and the end at 180°. With sweep off the span is
        // −180°, which wraps to 180° and runs over the top.
        double span = sweep ? a1 - a0 : a0 - a1;
        span = std::fmod(span, turn);
        if (span < 0)
            span += turn;
        if (!started_)
            return;
        const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
        // The arc starts at the current point, since a0 was taken from it, so Qt adds no visible
        // joining line.
        path_.arcTo(box, -a0 * degrees, (sweep ? -span : span) * degrees);
    }

    QStringList tokens_;
    qsizetype at_ = 0;
    QPainterPath path_;
    char32_t command_ = U'M';
    QPointF current_{0, 0};
    QPointF start_{0, 0};
    QPointF control_{0, 0};
    bool cubic_ = false;
    bool started_ = false;
};

} // namespace

QStringList tokenize(QStringView text) {
    QStringList out;
    QString token;
    auto end = [&] {
        if (!token.isEmpty())
            out.append(token);
        token.clear();
    };
    for (char32_t c : text.toUcs4()) {
        // A lower-case e stays with its number, so "1e-3" is one token.
        if (isLetter(c) && c != U'e') {
            end();
            out.append(QString::fromUcs4(&c, 1));
        } else if (c == U'-') {
            // Any other minus starts a new number: "8-3.5" gives "8" and "-3.5".
            if (token.endsWith(u'e')) {
                token.append(u'-');
            } else {
                end();
                token.append(u'-');
            }
        } else if (c == U'.') {
            // A second stop starts a new number too: "1.5.5" gives "1.5" and ".5".
            if (token.contains(u'.')) {
                end();
            }
            token.append(u'.');
        } else if (c == U',' || c == U' ' || c == U'\n') {
            end();
        } else {
            token.append(QString::fromUcs4(&c, 1));
        }
    }
    end();
    return out;
}

QPainterPath parse(QStringView text) {
    return Parser(tokenize(text)).run();
}

} // namespace NavIconPath

namespace NavIconPainter {

double strokeWidth(double size) {
    // Size 24 gives 1.8 and size 96 gives 7.2; below about 14.7 the floor of 1.1 keeps small icons
    // from thinning out.
    return std::max(1.8 * size / 24, 1.1);
}

void paint(QPainter& painter, NavGlyph::Value glyph, QPointF origin, double size,
           const QColor& color) {
    // Written this way round to turn away NaN as well.
    if (!(size > 0))
        return;
    const double k = size / 24;
    QPen pen(color, strokeWidth(size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    QTransform scale;
    scale.translate(origin.x(), origin.y());
    scale.scale(k, k);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The path is scaled, not the painter, because the pen width is already in target units and
    // would otherwise be scaled twice.
    for (const QString& data : NavGlyph::paths(glyph))
        painter.strokePath(scale.map(NavIconPath::parse(data)), pen);
    painter.restore();
}

} // namespace NavIconPainter

NavIcon::NavIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // setIconSize ignores an unchanged value, so the default size has to be published here.
    setImplicitSize(size_, size_);
}

void NavIcon::paint(QPainter* painter) {
    NavIconPainter::paint(*painter, glyph_, QPointF(0, 0), size_, color_);
}

void NavIcon::setGlyph(NavGlyph::Value glyph) {
    if (glyph_ == glyph)
        return;
    glyph_ = glyph;
    emit glyphChanged();
    update();
}

void NavIcon::setIconSize(qreal size) {
    if (size_ == size)
        return;
    size_ = size;
    setImplicitSize(size, size);
    emit iconSizeChanged();
    update();
}

void NavIcon::setColor(const QColor& color) {
    if (color_ == color)
        return;
    color_ = color;
    emit colorChanged();
    update();
}

namespace NavIconSheet {

namespace {
constexpr int iconSize = 96;
constexpr int spacing = 40;
constexpr int padding = 40;
} // namespace

QImage render() {
    const QList<NavGlyph::Value> glyphs = NavGlyph::all();
    const int count = int(glyphs.size());
    // Four glyphs give 40 + 4 × 96 + 3 × 40 + 40 = 584 across, with icons starting at x = 40, 176,
    // 312 and 448.
    const int width = padding + count * iconSize + (count - 1) * spacing + padding;
    const int height = padding + iconSize + padding;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(QColor::fromRgbF(0.05f, 0.055f, 0.063f, 1));
    QPainter painter(&image);
    const QColor foreground = QColor::fromRgbF(0.85f, 0.7f, 0.42f, 1);
    for (int i = 0; i < count; ++i) {
        const QPointF origin(padding + i * (iconSize + spacing), padding);
        NavIconPainter::paint(painter, glyphs[i], origin, iconSize, foreground);
    }
    return image;
}

bool write(const QString& path) {
    const QImage image = render();
    // render() gives a null image when it cannot be allocated; a failed save also comes back as
    // false.
    if (image.isNull())
        return false;
    return image.save(path, "PNG");
}

} // namespace NavIconSheet

} // namespace steward
