/*
 * Supplies the colours and animation timing that the interface draws with. Colour roles forward to
 * a small base palette, some with an opacity of their own, while a few pick a light or dark value
 * from the appearance found at the time of the call. Spring animations come as a pair, an easing
 * curve and a duration, both derived from the same spring constants, so they have to be used
 * together. The reduce-motion flag is process-wide state: it is read lazily once, kept in an
 * atomic and announced through one shared object.
 */
#include "Tokens.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QQuickItem>
#include <QSettings>
#include <QtMath>

#include <atomic>
#include <cmath>

namespace Tokens {

QColor rgb8(int r, int g, int b) {
    return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

QColor packed(quint32 rgb) {
    // Red sits in the high byte: 0x2E7458 gives 46, 116, 88.
    return rgb8(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor white(qreal opacity) {
    return QColor::fromRgbF(1.0, 1.0, 1.0, opacity);
}

QColor resolve(DynamicColor c, Appearance a) {
    return packed(a == Appearance::Dark ? c.dark : c.light);
}

// Nothing is cached, so each call sees the current palette. The variable is trimmed and compared
// without regard to case, and any value other than the two names falls through to the palette.
// Without a QGuiApplication there is no palette to ask, and the answer is Light.
Appearance applicationAppearance() {
    const QByteArray forced = qgetenv("STEWARD_APPEARANCE").trimmed().toLower();
    if (forced == "dark")
        return Appearance::Dark;
    if (forced == "light")
        return Appearance::Light;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Appearance::Light;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so 127 is still dark and 128 is light.
    return window.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

} // namespace Tokens

using Tokens::rgb8;
using Tokens::white;
namespace Palette = Tokens::Palette;

namespace {

// A token's colour at an opacity.
QColor atOpacity(QColor c, qreal opacity) {
    // Replaces the alpha instead of multiplying it, so the result has exactly this opacity
    // whatever the colour had before.
    c.setAlphaF(opacity);
    return c;
}

QColor black(qreal opacity) {
    return QColor::fromRgbF(0, 0, 0, opacity);
}

} // namespace

// The base palette -------------------------------------------------------------------

namespace Tokens::Palette {

QColor ink() {
    return rgb8(10, 11, 13);
}
QColor paper() {
    return rgb8(244, 243, 239);
}
QColor mist() {
    return rgb8(161, 166, 174);
}
QColor slate() {
    return rgb8(95, 101, 110);
}
QColor ember() {
    return rgb8(184, 86, 48);
}
QColor rose() {
    return rgb8(232, 160, 151);
}
QColor gold() {
    return rgb8(207, 184, 129);
}
QColor amber() {
    return rgb8(217, 137, 74);
}
QColor pewter() {
    return rgb8(155, 161, 170);
}
QColor iron() {
    return rgb8(111, 117, 126);
}
QColor snow() {
    return white(1.0);
}
QColor clear() {
    return black(0);
}
QColor glass() {
    return white(0.045);
}
QColor glassDeep() {
    return white(0.065);
}
QColor rule() {
    return white(0.08);
}
QColor edge() {
    return white(0.1125);
}
QColor stroke() {
    return white(0.175);
}
QColor ring() {
    return white(0.1375);
}
QColor ringStrong() {
    return white(0.225);
}
QColor sheen() {
    return white(0.09);
}
QColor selection() {
    return white(0.25);
}
QColor dim() {
    return black(0.45);
}
QColor dimDeep() {
    return black(0.55);
}

} // namespace Tokens::Palette

// SD2 ---------------------------------------------------------------------------------

QColor SD2::bg() {
    return Palette::ink();
}
QColor SD2::card() {
    return Palette::glass();
}
QColor SD2::inset() {
    return Palette::glassDeep();
}
QColor SD2::text() {
    return Palette::paper();
}
QColor SD2::text2() {
    return Palette::mist();
}
QColor SD2::outline() {
    return Palette::slate();
}
QColor SD2::primary() {
    return Palette::paper();
}
QColor SD2::primaryText() {
    return Palette::ink();
}
QColor SD2::attention() {
    return Palette::ember();
}
QColor SD2::attentionText() {
    return Palette::snow();
}
QColor SD2::markGold() {
    return Palette::gold();
}
QColor SD2::positive() {
    return Tokens::resolve(positiveColors, Tokens::applicationAppearance());
}
QColor SD2::danger() {
    return Tokens::resolve(dangerColors, Tokens::applicationAppearance());
}
QColor SD2::info() {
    return Tokens::resolve(infoColors, Tokens::applicationAppearance());
}
QColor SD2::divider() {
    return Palette::rule();
}
QColor SD2::placeholder() {
    return atOpacity(text2(), mutedOpacity());
}
QColor SD2::progressTrack() {
    return atOpacity(text(), 0.18);
}
QColor SD2::buttonBorder() {
    return Palette::stroke();
}
QColor SD2::groupBorder() {
    return Palette::edge();
}
QColor SD2::codeBackground() {
    return Palette::snow();
}
QColor SD2::scrim() {
    return Palette::dim();
}
QColor SD2::busyVeil() {
    return atOpacity(bg(), 0.6);
}
QColor SD2::attentionDetail() {
    return atOpacity(attentionText(), 0.8);
}
QColor SD2::fieldBorder() {
    return atOpacity(outline(), 0.55);
}
QColor SD2::composerBorder() {
    return atOpacity(outline(), 0.5);
}
QColor SD2::badgeBorder() {
    return atOpacity(outline(), 0.6);
}

QColor SD2::resolve(const QString& token, bool dark) const {
    const auto a = dark ? Tokens::Appearance::Dark : Tokens::Appearance::Light;
    if (token == QLatin1String("positive"))
        return Tokens::resolve(positiveColors, a);
    if (token == QLatin1String("danger"))
        return Tokens::resolve(dangerColors, a);
    if (token == QLatin1String("info"))
        return Tokens::resolve(infoColors, a);
    // An unknown token gives an invalid QColor, which callers can detect with isValid().
    return {};
}

QColor SD2::resolveIn(QObject* item, const QString& token) const {
    bool dark = Tokens::applicationAppearance() == Tokens::Appearance::Dark;
    // The walk starts at the item itself and stops at the first one that asks for dark. An
    // ancestor can only switch dark on: `darkAppearance: false` does not undo a dark application.
    // A null object or one that is not a QQuickItem skips the loop and gets the application's
    // appearance.
    for (auto* q = qobject_cast<QQuickItem*>(item); q && !dark; q = q->parentItem()) {
        if (q->property("darkAppearance").toBool())
            dark = true;
    }
    return resolve(token, dark);
}

// SD3 ---------------------------------------------------------------------------------

QColor SD3::bg() {
    return Palette::ink();
}
QColor SD3::card() {
    return Palette::glass();
}
QColor SD3::inset() {
    return Palette::glassDeep();
}
QColor SD3::text() {
    return Palette::paper();
}
QColor SD3::text2() {
    return Palette::mist();
}
QColor SD3::outline() {
    return Palette::slate();
}
QColor SD3::primary() {
    return Palette::paper();
}
QColor SD3::primaryText() {
    return Palette::ink();
}
QColor SD3::danger() {
    return Palette::rose();
}
QColor SD3::attention() {
    return Palette::ember();
}
QColor SD3::attentionText() {
    return Palette::snow();
}
QColor SD3::markGold() {
    return Palette::gold();
}
QColor SD3::hairline() {
    return Palette::edge();
}
QColor SD3::divider() {
    return Palette::rule();
}
QColor SD3::buttonBorder() {
    return Palette::stroke();
}
QColor SD3::ring() {
    return Palette::ring();
}
QColor SD3::ringStrong() {
    return Palette::ringStrong();
}
QColor SD3::sheen() {
    return Palette::sheen();
}
QColor SD3::clear() {
    return Palette::clear();
}
QColor SD3::scrim() {
    return Palette::dimDeep();
}
QColor SD3::textSelection() {
    return Palette::selection();
}

// SD3Glow -----------------------------------------------------------------------------

QColor SD3Glow::toneColor(steward::GlowTone::Value t) {
    switch (t) {
    case steward::GlowTone::Protected:
        return Palette::gold();
    case steward::GlowTone::Attention:
        return Palette::amber();
    case steward::GlowTone::Unconfirmed:
        return Palette::pewter();
    case steward::GlowTone::Neutral:
        return Palette::iron();
    }
    // Reached only by a value outside the enumerators, which C++ allows an enum variable to hold.
    // It must agree with the fallback of baseOpacity(), so that such a value looks neutral in both
    // colour and strength.
    return Palette::iron();
}

qreal SD3Glow::baseOpacity(steward::GlowTone::Value t) {
    switch (t) {
    case steward::GlowTone::Protected:
    case steward::GlowTone::Attention:
    case steward::GlowTone::Unconfirmed:
        return 0.55;
    case steward::GlowTone::Neutral:
        break;
    }
    return 0.28;
}

// SD3Motion ---------------------------------------------------------------------------

namespace {

std::atomic<int>& reduceMotionState() {
    // -1: not read yet. The environment wins over the stored setting.
    static std::atomic<int> state{-1};
    return state;
}

bool readReduceMotion() {
    const QByteArray env = qgetenv("STEWARD_REDUCE_MOTION").trimmed();
    // Any non-empty value decides the matter, so "0" or "no" turns the flag off even when the
    // stored setting is on.
    if (!env.isEmpty())
        return env == "1" || env.toLower() == "true";
    // A default-constructed QSettings finds its storage through the organisation name, so that
    // must be set before the first call of reduceMotion(), which keeps the answer.
    if (QCoreApplication::instance() && !QCoreApplication::organizationName().isEmpty())
        return QSettings().value(QStringLiteral("reduceMotion"), false).toBool();
    return false;
}

// QEasingCurve takes a plain function pointer that receives only the progress, so the spring is a
// template argument and each spring gets a function of its own. Progress is stretched over the
// settling time to give seconds. The end is returned as exactly 1, because the formula would stop
// up to 0.1 % short or past it.
template <const SD3Motion::Spring& S> qreal springCurve(qreal progress) {
    if (progress >= 1.0)
        return 1.0;
    return SD3Motion::springValue(S, progress * SD3Motion::springSettle(S));
}

QEasingCurve springEasing(QEasingCurve::EasingFunction f) {
    QEasingCurve c;
    c.setCustomType(f);
    return c;
}

QEasingCurve bezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) implicitly and has to end at (1, 1) to be a valid easing.
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

} // namespace

SD3Motion::SD3Motion(QObject* parent) : QObject(parent) {}

SD3Motion* SD3Motion::instance() {
    static SD3Motion* shared = [] {
        auto* m = new SD3Motion;
        // QML receives this same object through create(). Without C++ ownership an engine could
        // delete it while other engines and C++ code still use it.
        QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
        return m;
    }();
    return shared;
}

qreal SD3Motion::springValue(Spring s, qreal t) {
    // Unit mass, stiffness (2π/response)², damping 4πζ/response: the step response.
    const qreal w0 = 2.0 * M_PI / s.response;
    const qreal z = s.damping;
    if (t <= 0)
        return 0;
    // Below 1 the spring overshoots: stampSpring peaks at about 1.2 after some 0.235 s before it
    // settles. A damping of 1 or more takes the critically damped formula after this branch, which
    // never passes 1.
    if (z < 1.0) {
        const qreal wd = w0 * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    return 1.0 - std::exp(-w0 * t) * (1.0 + w0 * t);
}

qreal SD3Motion::springSettle(Spring s) {
    // The oscillation's envelope is e^(-ζω₀t)/√(1-ζ²); critically damped springs use ζ = 1.
    const qreal w0 = 2.0 * M_PI / s.response;
    // The cap keeps the square root above zero; a damping of exactly 1 would otherwise divide by
    // zero and give an infinite time.
    const qreal z = std::min<qreal>(s.damping, 0.999);
    // Solves for the moment the envelope has fallen to 1/1000. For selectionSpring, ω₀ is about
    // 14.96 and the root about 0.51, so log(1960) / 12.87 gives roughly 0.589 s.
    return std::log(1000.0 / std::sqrt(1.0 - z * z)) / (z * w0);
}

bool SD3Motion::reduceMotion() {
    auto& state = reduceMotionState();
    int v = state.load();
    if (v < 0) {
        v = readReduceMotion() ? 1 : 0;
        int expected = -1;
        // If another thread set the flag between the load and this line, the exchange fails and
        // puts that newer value into expected. It wins over the one just read, so an explicit
        // choice is not overwritten.
        if (!state.compare_exchange_strong(expected, v))
            v = expected;
    }
    return v == 1;
}

void SD3Motion::setReduceMotionFlag(bool on) {
    // Asking first forces the initial read, so the comparison below is with a real value and not
    // with -1. The new value is stored before the signal goes out, so handlers already see it.
    // Only the process's state changes; the stored setting is not written.
    const bool was = reduceMotion();
    reduceMotionState().store(on ? 1 : 0);
    if (was != on)
        emit instance()->reduceMotionChanged();
}

void SD3Motion::setReduceMotion(bool on) {
    setReduceMotionFlag(on);
}

QEasingCurve SD3Motion::easeOut() {
    return bezier(0.0, 0.0, 0.58, 1.0);
}
QEasingCurve SD3Motion::easeInOut() {
    return bezier(0.42, 0.0, 0.58, 1.0);
}
QEasingCurve SD3Motion::selection() {
    return springEasing(&springCurve<selectionSpring>);
}
// About 589 ms. The curve from selection() assumes this duration; another one would play the same
// motion at a different speed.
int SD3Motion::selectionDuration() {
    return qRound(springSettle(selectionSpring) * 1000);
}
QEasingCurve SD3Motion::picker() {
    return springEasing(&springCurve<pickerSpring>);
}
// About 464 ms, shorter than the selection spring mainly because its response is 0.32 s and not
// 0.42 s.
int SD3Motion::pickerDuration() {
    return qRound(springSettle(pickerSpring) * 1000);
}
QEasingCurve SD3Motion::stamp() {
    return springEasing(&springCurve<stampSpring>);
}
// About 1043 ms: the response equals the selection spring's, but the low damping of 0.45 lets it
// swing for longer.
int SD3Motion::stampDuration() {
    return qRound(springSettle(stampSpring) * 1000);
}
