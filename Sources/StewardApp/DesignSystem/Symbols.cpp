/*
 * Turns symbol names into characters of an icon font and makes that font available to the process.
 * A name goes through one constant hash to a code point and from there to a one-character string,
 * with 0 and then an empty string standing for a name that is not found. The text shows the
 * intended icon only when drawn in the family returned by fontFamily(), which also loads the font
 * if needed, so callers need both halves.
 */
#include "Symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace {

// Built on the first call and never changed afterwards; C++ makes that initialisation thread-safe,
// so later lookups need no lock. Several names may share one glyph, as "person.2" and
// "person.2.fill" do, so a code point cannot be turned back into a single name. The values lie in
// Unicode's private use area and have no standard meaning outside the icon font.
const QHash<QString, char32_t>& table() {
    static const QHash<QString, char32_t> t = {
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},
        {QStringLiteral("exclamationmark.triangle"), 0xf083},
        {QStringLiteral("exclamationmark.circle.fill"), 0xe000},
        {QStringLiteral("wifi.slash"), 0xe648},
        {QStringLiteral("checkmark"), 0xe5ca},
        {QStringLiteral("checkmark.circle"), 0xe86c},
        {QStringLiteral("checkmark.square.fill"), 0xe834},
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe627},
        {QStringLiteral("clock"), 0xe8b5},
        {QStringLiteral("hourglass"), 0xe88b},
        {QStringLiteral("xmark"), 0xe5cd},
        {QStringLiteral("chevron.down"), 0xe5cf},
        {QStringLiteral("chevron.right"), 0xe5cc},
        {QStringLiteral("arrow.up.right"), 0xf1e1},
        {QStringLiteral("arrow.up"), 0xe5d8},
        {QStringLiteral("arrow.down.circle"), 0xf000},
        {QStringLiteral("arrow.down.circle.fill"), 0xf000},
        {QStringLiteral("heart.text.square"), 0xe1d5},
        {QStringLiteral("waveform.path.ecg"), 0xeaa2},
        {QStringLiteral("square.grid.2x2"), 0xe9b0},
        {QStringLiteral("circle.dashed"), 0xe836},
        {QStringLiteral("paperplane"), 0xe163},
        {QStringLiteral("qrcode"), 0xe00a},
        {QStringLiteral("sparkles"), 0xe65f},
        {QStringLiteral("lock.fill"), 0xe897},
        {QStringLiteral("lock"), 0xe899},
        {QStringLiteral("lock.shield"), 0xef3d},
        {QStringLiteral("shield.lefthalf.filled"), 0xe9e0},
        {QStringLiteral("person.badge.plus"), 0xe7fe},
        {QStringLiteral("person.2"), 0xe7ef},
        {QStringLiteral("person.2.fill"), 0xe7ef},
        {QStringLiteral("person.crop.circle"), 0xe853},
        {QStringLiteral("person.badge.shield.checkmark"), 0xe8e8},
        {QStringLiteral("pause.fill"), 0xe034},
        {QStringLiteral("pause.circle"), 0xe1a2},
        {QStringLiteral("minus.circle"), 0xe15d},
        {QStringLiteral("iphone.gen3"), 0xe325},
        {QStringLiteral("phone"), 0xe0cd},
        {QStringLiteral("laptopcomputer"), 0xe31e},
        {QStringLiteral("iphone"), 0xe325},
        {QStringLiteral("pc"), 0xe30c},
        {QStringLiteral("network"), 0xe335},
        {QStringLiteral("app.badge.checkmark"), 0xe5c3},
        {QStringLiteral("eye"), 0xe8f4},
        {QStringLiteral("externaldrive"), 0xe1db},
        {QStringLiteral("desktopcomputer.and.macbook"), 0xe1b1},
        {QStringLiteral("info.circle"), 0xe88e},
        {QStringLiteral("doc.on.doc"), 0xe14d},
        {QStringLiteral("bubble.left"), 0xe0cb},
        {QStringLiteral("bubble.left.and.bubble.right"), 0xe0bf},
        {QStringLiteral("message"), 0xe0bf},
        {QStringLiteral("hand.raised"), 0xe769},
        {QStringLiteral("eye.slash"), 0xe8f5},
        {QStringLiteral("bolt.horizontal"), 0xea0b},
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xebba},
        {QStringLiteral("flag"), 0xe153},
        {QStringLiteral("magnifyingglass"), 0xe8b6},
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("plus"), 0xe145},
        {QStringLiteral("trash"), 0xe92e},
        {QStringLiteral("envelope"), 0xe0e1},
        {QStringLiteral("globe"), 0xe80b},
        {QStringLiteral("safari"), 0xe87a},
        {QStringLiteral("app.badge"), 0xef3f},
        {QStringLiteral("square"), 0xe3c6},
        {QStringLiteral("key"), 0xe73c},
        {QStringLiteral("cpu"), 0xe322},
        {QStringLiteral("app.badge"), 0xe5c3},
    };
    return t;
}

// Used both to look the font up and as the result handed to callers, so it has to equal the family
// name inside the font file; otherwise Qt substitutes another font.
const QString kFamily = QStringLiteral("Material Icons");

} // namespace

char32_t Symbols::codePoint(const QString& name) {
    // The default of 0 marks a missing name, so no entry may use 0 as its code point.
    return table().value(name, 0);
}

QString Symbols::glyph(const QString& name) {
    const char32_t cp = codePoint(name);
    // The length of 1 is required because cp is a single value without a terminator.
    return cp ? QString::fromUcs4(&cp, 1) : QString();
}

QStringList Symbols::names() {
    QStringList n = table().keys();
    // QHash returns its keys in no fixed order, so sorting is what makes the list the same from
    // run to run.
    n.sort();
    return n;
}

QString Symbols::fontFile() {
    return QStringLiteral(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

// Needs a running QGuiApplication, as QFontDatabase does. The lock is held through the
// registration, so a second thread arriving meanwhile waits and does not get the name before the
// attempt is over.
QString Symbols::fontFamily() {
    static QMutex lock;
    static bool checked = false;
    QMutexLocker guard(&lock);
    if (!checked) {
        // Set before the attempt, so a missing file or a failed load is not tried again; the
        // family name is returned all the same.
        checked = true;
        if (!QFontDatabase::hasFamily(kFamily) && QFile::exists(fontFile()))
            QFontDatabase::addApplicationFont(fontFile());
    }
    return kFamily;
}
