#pragma once
// The design system's one table of colours, motion and measures. Every SD2 and SD3
// component, and every brand drawing, reads its colours and durations from here; nothing
// else spells a colour or a duration. C++ reads the static functions (SD3::markGold());
// QML reads the same values through the singletons (SD3.markGold).

#include "Protection/ProtectionState.h"

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Tokens {

// An sRGB colour from 8-bit components, alpha 1.
QColor rgb8(int r, int g, int b);
// A packed 0xRRGGBB value, alpha 1.
QColor packed(quint32 rgb);
// Pure white at an opacity: lightens whatever lies beneath it.
QColor white(qreal opacity);

// The appearance a view is drawn under. `Other` is an appearance that matches neither
// standard one, which resolves like `Light`.
enum class Appearance { Light, Dark, Other };

// A colour that follows the appearance.
struct DynamicColor {
    quint32 light;
    quint32 dark;
};
QColor resolve(DynamicColor c, Appearance a);

// The application's appearance: STEWARD_APPEARANCE=light|dark when set, otherwise the
// lightness of the application palette's window colour.
Appearance applicationAppearance();

// Every colour the two generations draw with, each value once. SD2 and SD3 below give
// these their roles; a role's own opacity over one of them stays with the role.
namespace Palette {
QColor ink();        // the window's ground; text on a light surface
QColor paper();      // text; a light surface
QColor mist();       // text that stands back
QColor slate();      // outlines
QColor ember();      // what asks for attention
QColor rose();       // a danger that reads on the dark ground
QColor gold();       // the mark, and the protected glow
QColor amber();      // the glow when something asks for attention
QColor pewter();     // the glow while protection is unconfirmed
QColor iron();       // the glow of no particular state
QColor snow();       // pure white
QColor clear();      // nothing at all
QColor glass();      // white lying over the ground: a card
QColor glassDeep();  // a deeper white: an inset
QColor rule();       // white for a line between rows
QColor edge();       // white for a glass edge, a group's border
QColor stroke();     // white for a secondary button's border
QColor ring();       // white around an avatar, a text field
QColor ringStrong(); // white around a pending avatar, a faint track
QColor sheen();      // the glass sheen at its centre
QColor selection();  // white behind selected text
QColor dim();        // the window dimmed behind a sheet
QColor dimDeep();    // the window dimmed behind a panel
// The appearance-following colours of SD2's states.
inline constexpr DynamicColor positive{0x2E7458, 0x8DBFA5};
inline constexpr DynamicColor danger{0xA63E36, 0xE39289};
inline constexpr DynamicColor info{0x3D6487, 0x93AFCB};
} // namespace Palette

} // namespace Tokens

// The earlier generation's palette: eleven fixed colours and three that follow the
// appearance.
class SD2 : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor inset READ inset CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor text2 READ text2 CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor attention READ attention CONSTANT)
    Q_PROPERTY(QColor attentionText READ attentionText CONSTANT)
    Q_PROPERTY(QColor markGold READ markGold CONSTANT)
    Q_PROPERTY(QColor positive READ positive CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor info READ info CONSTANT)
    // Lines of the SD2 components.
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor buttonBorder READ buttonBorder CONSTANT)
    Q_PROPERTY(QColor groupBorder READ groupBorder CONSTANT)
    // Behind a QR code: white in every appearance, so any camera reads the code.
    Q_PROPERTY(QColor codeBackground READ codeBackground CONSTANT)
    // A field's placeholder, and the faint ring a progress arc turns on.
    Q_PROPERTY(QColor placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QColor progressTrack READ progressTrack CONSTANT)
    // Opacity of a pressed SD2 button.
    Q_PROPERTY(qreal pressedOpacity READ pressedOpacity CONSTANT)
    Q_PROPERTY(qreal mutedOpacity READ mutedOpacity CONSTANT)
    // Behind a sheet and under the busy spinner: the window dimmed.
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor busyVeil READ busyVeil CONSTANT)
    // The detail line of a banner drawn in the attention colours.
    Q_PROPERTY(QColor attentionDetail READ attentionDetail CONSTANT)
    // Outlines drawn in the outline colour at an opacity: a text field, the
    // message composer, a role badge.
    Q_PROPERTY(QColor fieldBorder READ fieldBorder CONSTANT)
    Q_PROPERTY(QColor composerBorder READ composerBorder CONSTANT)
    Q_PROPERTY(QColor badgeBorder READ badgeBorder CONSTANT)
    // Opacity of a disabled SD2 button.
    Q_PROPERTY(qreal disabledOpacity READ disabledOpacity CONSTANT)

public:
    explicit SD2(QObject* parent = nullptr) : QObject(parent) {}

    static QColor bg();
    static QColor card();
    static QColor inset();
    static QColor text();
    static QColor text2();
    static QColor outline();
    static QColor primary();
    static QColor primaryText();
    static QColor attention();
    static QColor attentionText();
    static QColor markGold();
    static constexpr Tokens::DynamicColor positiveColors = Tokens::Palette::positive;
    static constexpr Tokens::DynamicColor dangerColors = Tokens::Palette::danger;
    static constexpr Tokens::DynamicColor infoColors = Tokens::Palette::info;
    // Resolved for the application's appearance.
    static QColor positive();
    static QColor danger();
    static QColor info();
    static QColor divider();
    static QColor buttonBorder();
    static QColor groupBorder();
    static QColor codeBackground();
    static QColor placeholder();
    static QColor progressTrack();
    static qreal pressedOpacity() { return 0.82; }
    static qreal mutedOpacity() { return 0.7; }
    static QColor scrim();
    static QColor busyVeil();
    static QColor attentionDetail();
    static QColor fieldBorder();
    static QColor composerBorder();
    static QColor badgeBorder();
    static qreal disabledOpacity() { return 0.55; }

    // One of the appearance-following tokens ("positive", "danger", "info") under a given
    // appearance.
    Q_INVOKABLE QColor resolve(const QString& token, bool dark) const;
    // The same token as drawn by `item`: dark inside a subtree whose ancestor sets
    // `darkAppearance: true` (the SD3 panel), otherwise the application's appearance.
    Q_INVOKABLE QColor resolveIn(QObject* item, const QString& token) const;
};

// The current generation's palette: fixed, dark, never following the appearance.
class SD3 : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor inset READ inset CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor text2 READ text2 CONSTANT)
    Q_PROPERTY(QColor outline READ outline CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor attention READ attention CONSTANT)
    Q_PROPERTY(QColor attentionText READ attentionText CONSTANT)
    Q_PROPERTY(QColor markGold READ markGold CONSTANT)
    // Lines and overlays of the SD3 components, all white at an opacity.
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)         // glass edge, chip border
    Q_PROPERTY(QColor divider READ divider CONSTANT)           // between list rows
    Q_PROPERTY(QColor buttonBorder READ buttonBorder CONSTANT) // secondary button, switch off
    Q_PROPERTY(QColor ring READ ring CONSTANT)                 // avatar ring, text field
    Q_PROPERTY(QColor ringStrong READ ringStrong CONSTANT)     // pending avatar, faint tracks
    Q_PROPERTY(QColor sheen READ sheen CONSTANT)               // glass sheen at its centre
    Q_PROPERTY(QColor clear READ clear CONSTANT)
    Q_PROPERTY(qreal disabledOpacity READ disabledOpacity CONSTANT)
    Q_PROPERTY(qreal pressedOpacity READ pressedOpacity CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)                 // behind a panel
    Q_PROPERTY(QColor textSelection READ textSelection CONSTANT) // behind selected text

public:
    explicit SD3(QObject* parent = nullptr) : QObject(parent) {}

    static QColor bg();
    static QColor card();
    static QColor inset();
    static QColor text();
    static QColor text2();
    static QColor outline();
    static QColor primary();
    static QColor primaryText();
    static QColor danger();
    static QColor attention();
    static QColor attentionText();
    static QColor markGold();
    static QColor hairline();
    static QColor divider();
    static QColor buttonBorder();
    static QColor ring();
    static QColor ringStrong();
    static QColor sheen();
    static QColor clear();
    static qreal disabledOpacity() { return 0.45; }
    static qreal pressedOpacity() { return 0.78; }
    static QColor scrim();
    static QColor textSelection();
};

// Measures, in points, beside the colours: the spacing steps, the corner radii and the
// sizes several screens share. A measure only one screen uses is named once at the top of
// its view instead.
class Space : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal hair MEMBER hair CONSTANT)
    Q_PROPERTY(qreal xxs MEMBER xxs CONSTANT)
    Q_PROPERTY(qreal xs MEMBER xs CONSTANT)
    Q_PROPERTY(qreal s MEMBER s CONSTANT)
    Q_PROPERTY(qreal m MEMBER m CONSTANT)
    Q_PROPERTY(qreal l MEMBER l CONSTANT)
    Q_PROPERTY(qreal xl MEMBER xl CONSTANT)
    Q_PROPERTY(qreal xxl MEMBER xxl CONSTANT)
    Q_PROPERTY(qreal xxxl MEMBER xxxl CONSTANT)
    Q_PROPERTY(qreal page MEMBER page CONSTANT)
    Q_PROPERTY(qreal textGap MEMBER textGap CONSTANT)
    Q_PROPERTY(qreal gap MEMBER gap CONSTANT)
    Q_PROPERTY(qreal card MEMBER card CONSTANT)

public:
    explicit Space(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr qreal hair = 2;
    static constexpr qreal xxs = 4;
    static constexpr qreal xs = 6;
    static constexpr qreal s = 10;
    static constexpr qreal m = 12;
    static constexpr qreal l = 14;
    static constexpr qreal xl = 16;
    static constexpr qreal xxl = 18;
    static constexpr qreal xxxl = 20;
    static constexpr qreal page = 28; // around a sheet's content

    // Between a headline and the lines under it.
    static constexpr qreal textGap = 3;
    // Between small things side by side; the least room a flexible space keeps.
    static constexpr qreal gap = 8;
    // Inside a card a screen draws itself.
    static constexpr qreal card = 24;
};

class Radius : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal s MEMBER s CONSTANT)
    Q_PROPERTY(qreal m MEMBER m CONSTANT)
    Q_PROPERTY(qreal l MEMBER l CONSTANT)
    Q_PROPERTY(qreal xl MEMBER xl CONSTANT)

public:
    explicit Radius(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr qreal s = 12; // a framed picture
    static constexpr qreal m = 16; // a note, a picker
    static constexpr qreal l = 26; // a card, a panel

    // The side rail, the busy overlay.
    static constexpr qreal xl = 30;
};

class Size : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal line MEMBER line CONSTANT)
    Q_PROPERTY(qreal strongLine MEMBER strongLine CONSTANT)
    Q_PROPERTY(qreal control MEMBER control CONSTANT)
    Q_PROPERTY(qreal badge MEMBER badge CONSTANT)
    Q_PROPERTY(qreal avatar MEMBER avatar CONSTANT)
    Q_PROPERTY(qreal sheetWidth MEMBER sheetWidth CONSTANT)
    Q_PROPERTY(qreal smallSymbol MEMBER smallSymbol CONSTANT)
    Q_PROPERTY(qreal symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(qreal largeSymbol MEMBER largeSymbol CONSTANT)
    Q_PROPERTY(qreal pageWidth MEMBER pageWidth CONSTANT)
    Q_PROPERTY(qreal panelWidth MEMBER panelWidth CONSTANT)
    Q_PROPERTY(qreal paragraphWidth MEMBER paragraphWidth CONSTANT)
    Q_PROPERTY(qreal largeAvatar MEMBER largeAvatar CONSTANT)
    Q_PROPERTY(qreal tinySymbol MEMBER tinySymbol CONSTANT)
    Q_PROPERTY(qreal captionSymbol MEMBER captionSymbol CONSTANT)
    Q_PROPERTY(qreal discSymbol MEMBER discSymbol CONSTANT)

public:
    explicit Size(QObject* parent = nullptr) : QObject(parent) {}

    static constexpr qreal line = 1;         // an outline
    static constexpr qreal strongLine = 1.5; // an outline that asks to be seen
    static constexpr qreal control = 34;     // a picker segment's height
    static constexpr qreal badge = 40;       // a round symbol badge
    static constexpr qreal avatar = 48;      // a person among others in a row
    static constexpr qreal sheetWidth = 460;
    static constexpr qreal smallSymbol = 14; // beside body text
    static constexpr qreal symbol = 18;      // in a badge
    static constexpr qreal largeSymbol = 30; // above a message

    // A section's page at its widest.
    static constexpr qreal pageWidth = 760;
    // A panel over a page.
    static constexpr qreal panelWidth = 520;
    // A paragraph that stands alone, at its widest.
    static constexpr qreal paragraphWidth = 420;
    // The person a card is about.
    static constexpr qreal largeAvatar = 64;
    // A symbol beside a small label, beside a caption, in a round disc beside a title.
    static constexpr qreal tinySymbol = 11;
    static constexpr qreal captionSymbol = 12;
    static constexpr qreal discSymbol = 15;
};

// The corner the glass surface's sheen falls from, or no sheen.
class SD3Sheen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Corner { TopLeft, BottomRight, NoSheen };
    Q_ENUM(Corner)

    explicit SD3Sheen(QObject* parent = nullptr) : QObject(parent) {}
};

// What each glow tone looks like; a value outside the tones looks neutral.
class SD3Glow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SD3Glow(QObject* parent = nullptr) : QObject(parent) {}

    static QColor toneColor(steward::GlowTone::Value t);
    // Opacity at the glow's centre: quieter for the neutral tone.
    static qreal baseOpacity(steward::GlowTone::Value t);

    Q_INVOKABLE QColor color(steward::GlowTone::Value tone) const { return toneColor(tone); }
    Q_INVOKABLE qreal base(steward::GlowTone::Value tone) const { return baseOpacity(tone); }
};

// Motion: the reduce-motion flag, durations in milliseconds, the ease curves and the
// springs. The flag is read here and nowhere else.
class SD3Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QEasingCurve easeOut READ easeOut CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOut READ easeInOut CONSTANT)
    Q_PROPERTY(QEasingCurve selection READ selection CONSTANT)
    Q_PROPERTY(int selectionDuration READ selectionDuration CONSTANT)
    Q_PROPERTY(QEasingCurve picker READ picker CONSTANT)
    Q_PROPERTY(int pickerDuration READ pickerDuration CONSTANT)
    Q_PROPERTY(QEasingCurve stamp READ stamp CONSTANT)
    Q_PROPERTY(int stampDuration READ stampDuration CONSTANT)
    Q_PROPERTY(int press READ press CONSTANT)
    Q_PROPERTY(int appear READ appear CONSTANT)
    Q_PROPERTY(int appearStagger READ appearStagger CONSTANT)
    Q_PROPERTY(qreal appearRise READ appearRise CONSTANT)
    Q_PROPERTY(int breath READ breath CONSTANT)
    Q_PROPERTY(int glowChange READ glowChange CONSTANT)
    Q_PROPERTY(int introDelay READ introDelay CONSTANT)
    Q_PROPERTY(int intro READ intro CONSTANT)
    Q_PROPERTY(int progressCircle READ progressCircle CONSTANT)
    Q_PROPERTY(int progressShield READ progressShield CONSTANT)
    Q_PROPERTY(int stampPress READ stampPress CONSTANT)
    Q_PROPERTY(int cycleChange READ cycleChange CONSTANT)

public:
    explicit SD3Motion(QObject* parent = nullptr);

    // A spring given as response (seconds) and damping fraction, as an easing curve over
    // a fixed duration: the time until it stays within 0.1 % of its end.
    struct Spring {
        qreal response;
        qreal damping;
    };
    static constexpr Spring selectionSpring{0.42, 0.86};
    static constexpr Spring pickerSpring{0.32, 0.82};
    static constexpr Spring stampSpring{0.42, 0.45};
    // Position (0 at rest, 1 at the target) of an under-damped spring after `seconds`.
    static qreal springValue(Spring s, qreal seconds);
    static qreal springSettle(Spring s);

    static bool reduceMotion();
    static void setReduceMotionFlag(bool on);
    void setReduceMotion(bool on);

    static QEasingCurve easeOut();
    static QEasingCurve easeInOut();
    static QEasingCurve selection();
    static int selectionDuration();
    static QEasingCurve picker();
    static int pickerDuration();
    static QEasingCurve stamp();
    static int stampDuration();

    static constexpr int pressMs = 120;          // press feedback, ease-out
    static constexpr int appearMs = 460;         // entrance, ease-out
    static constexpr int appearStaggerMs = 70;   // per stagger index
    static constexpr qreal appearRisePt = 26;    // entrance travel
    static constexpr int breathMs = 3600;        // glow breathing, ease-in-out, reversing
    static constexpr int glowChangeMs = 650;     // glow tone and centre
    static constexpr int introDelayMs = 150;     // mark intro
    static constexpr int introMs = 1500;         // mark intro, ease-in-out
    static constexpr int progressCircleMs = 700; // progress mark circle, ease-out
    static constexpr int progressShieldMs = 600; // progress mark shield, ease-out
    static constexpr int stampPressMs = 140;     // progress mark stamp press, ease-out
    static constexpr int cycleChangeMs = 400;    // the window around the exercise, ease-in-out
    static int press() { return pressMs; }
    static int appear() { return appearMs; }
    static int appearStagger() { return appearStaggerMs; }
    static qreal appearRise() { return appearRisePt; }
    static int breath() { return breathMs; }
    static int glowChange() { return glowChangeMs; }
    static int introDelay() { return introDelayMs; }
    static int intro() { return introMs; }
    static int progressCircle() { return progressCircleMs; }
    static int progressShield() { return progressShieldMs; }
    static int stampPress() { return stampPressMs; }
    static int cycleChange() { return cycleChangeMs; }

    // One instance for C++ and every QML engine, so the flag is the same everywhere.
    static SD3Motion* instance();
    static SD3Motion* create(QQmlEngine*, QJSEngine*) { return instance(); }

signals:
    void reduceMotionChanged();
};
