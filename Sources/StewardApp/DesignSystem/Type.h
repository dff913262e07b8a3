#pragma once
// Text faces of both generations: the SD3 type scale and the SD2 font builders. Faces are
// asked for by PostScript name; a missing face falls back to the system font at the same
// size with the style's fallback weight, so text never fails to show.

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// Font weights as the design names them, lightest first.
enum class DesignWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
// The QFont weight (100 to 900) a design weight falls back to.
int qtWeight(DesignWeight w);

// One style of the SD3 scale as QML reads it: its face, size and tracking;
// `fallback` is an SD3Type.Weight.
struct SD3TypeStyle {
    Q_GADGET
    QML_VALUE_TYPE(sd3TypeStyle)
    Q_PROPERTY(QString face MEMBER face CONSTANT)
    Q_PROPERTY(qreal size MEMBER size CONSTANT)
    Q_PROPERTY(qreal tracking MEMBER tracking CONSTANT)
    Q_PROPERTY(int fallback MEMBER fallback CONSTANT)

public:
    QString face;
    qreal size = 0;
    qreal tracking = 0;
    int fallback = 0;
};

class SD3Type : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Style {
        LargeTitle,
        Title,
        Heading,
        Subheading,
        Stat,
        Body,
        BodyStrong,
        Label,
        Callout,
        CalloutStrong,
        Caption,
        CaptionStrong,
        // The line a section opens with, above everything else on it.
        Display,
        // A paragraph that opens a step, the text typed into a field.
        Lead,
        // Notes and explanations under the main text.
        Footnote,
        // A message's time, the finest notes.
        Fineprint,
        // The word on a small badge.
        Badge,
        // The SD2 screens' emphasis: the same face as the ...Strong styles, falling back
        // to semibold rather than medium.
        BodyEmphasis,
        LabelEmphasis,
        CalloutEmphasis,
        CaptionEmphasis,
        FootnoteEmphasis,
        BadgeEmphasis
    };
    Q_ENUM(Style)
    static constexpr int styleCount = 23;
    // Fallback weights, the same values as DesignWeight.
    enum Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
    Q_ENUM(Weight)

    // What a style is drawn with: its face, size and tracking, and the weight
    // of the system font it falls back to.
    struct TypeStyle {
        QString face;
        qreal size;
        qreal tracking;
        DesignWeight fallback;
    };
    static TypeStyle style(Style s);

    // The style's face at its size (or the fallback), without tracking.
    static QFont faceFont(Style s);
    // The style's font with its tracking applied, also when the tracking is 0.
    static QFont styledFont(Style s);
    // A face asked for by name at a size of its own (button labels, avatar initials).
    static QFont namedFont(const QString& face, qreal size, DesignWeight fallback);

    explicit SD3Type(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QFont font(int style) const;
    Q_INVOKABLE QFont face(int style) const;
    // `fallbackWeight` is an SD3Type.Weight.
    Q_INVOKABLE QFont named(const QString& face, qreal size, int fallbackWeight) const;
    Q_INVOKABLE SD3TypeStyle styleOf(int style) const;
};

class SD2Font : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The same weights as DesignWeight, for QML.
    enum Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };
    Q_ENUM(Weight)

    // The SD2 styles whose face is chosen from what is installed: the headings' face
    // chain, the fixed-pitch codes, and digits that keep their width. (SD2 body text
    // takes an SD3Type style.)
    enum Style {
        LargeTitle, // a step's heading
        Title,      // a sheet's heading
        Heading,    // a message in place of a screen's content
        Subheading, // a section's name over its page
        Code,       // a code read out character by character
        Numeral,    // a number compared digit by digit, large
        Countdown   // time left, ticking
    };
    Q_ENUM(Style)
    static constexpr int styleCount = 7;
    enum class Kind { Head, Mono, Digits };
    // What a style is drawn with: its kind of face, size, weight and tracking.
    struct TypeStyle {
        Kind kind;
        qreal size;
        DesignWeight weight; // Mono and Digits only
        qreal tracking;      // Mono only
    };
    static TypeStyle style(Style s);
    static QFont styleFont(Style s);

    using HasFace = std::function<bool(const QString&)>;

    // The face the body font asks for at a weight: every weight from bold up is drawn with
    // the semibold face, semibold and medium with the medium face, the rest regular.
    static QString bodyFace(DesignWeight w);
    // The face the serif heading chain settles on, or an empty string for the system serif.
    static QString oldHeadFace(bool semibold, const HasFace& has);
    // The face of a heading, or an empty string for the system serif.
    static QString headFace(const HasFace& has);

    static QFont bodyFont(qreal size, DesignWeight w);
    static QFont oldHeadFont(qreal size, bool semibold);
    static QFont headFont(qreal size);
    // The system's fixed-pitch face at a size and weight, for codes read out character by
    // character.
    static QFont monoFont(qreal size, DesignWeight w);
    // The body font at a size and weight when its ten digits share one advance, else the
    // fixed-pitch face: a count that ticks keeps its width.
    static QFont digitsFont(qreal size, DesignWeight w);
    // Whether the ten digits of a font share one advance.
    static bool hasEqualDigits(const QFont& font);

    explicit SD2Font(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QFont body(qreal size, int weight) const;
    Q_INVOKABLE QFont head(qreal size) const;
    // `tracking`: points added after every character.
    Q_INVOKABLE QFont mono(qreal size, int weight, qreal tracking = 0) const;
    Q_INVOKABLE QFont digits(qreal size, int weight) const;
    // The font of a Style.
    Q_INVOKABLE QFont font(int style) const;
};
