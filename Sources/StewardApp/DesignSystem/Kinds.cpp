/*
 * Maps statuses and button kinds to the words, symbols, colours and sizes drawn for them. The
 * getters take a plain int, turn it into an enumerator through clampEnum and return one field of
 * the record that look builds. The record is built anew on each call from the SD2 and SD3 token
 * functions, so no colour is kept here between calls.
 */
#include "Kinds.h"

#include "Tokens.h"

namespace {

// Out of range means the fallback, not the nearest end: 9 as a status gives Active, not
// Incomplete. The enumerators between first and last must be contiguous.
template <typename E> E clampEnum(int v, E first, E last, E fallback) {
    return v >= int(first) && v <= int(last) ? E(v) : fallback;
}

SD2Status::Status status(int s) {
    // Names the first and last enumerators, so a status added after Incomplete also needs a change
    // here, or it would show as Active.
    return clampEnum(s, SD2Status::Active, SD2Status::Incomplete, SD2Status::Active);
}

SD2ButtonKind::Kind sd2Kind(int k) {
    // The ranges of the two button sets differ: 3 falls back to Primary here but is Attention in
    // sd3Kind.
    return clampEnum(k, SD2ButtonKind::Primary, SD2ButtonKind::Plain, SD2ButtonKind::Primary);
}

SD3ButtonKind::Kind sd3Kind(int k) {
    return clampEnum(k, SD3ButtonKind::Primary, SD3ButtonKind::Attention, SD3ButtonKind::Primary);
}

} // namespace

// SD2Status ---------------------------------------------------------------------------

SD2Status::Look SD2Status::look(Status s) {
    struct Words {
        const char* label;
        const char* symbol;
    };
    // Indexed by the enum's value, so the rows must keep the order of Status: Offline is 2 and
    // reads the third row.
    static const Words words[] = {
        {"Active", "checkmark"},      {"Needs attention", "exclamationmark.triangle.fill"},
        {"Offline", "wifi.slash"},    {"Pending sync", "arrow.triangle.2.circlepath"},
        {"Awaiting review", "clock"}, {"Approved", "checkmark"},
        {"Declined", "xmark"},        {"Setup incomplete", "exclamationmark.triangle.fill"},
    };
    // s must be a declared status; the getters ensure that by going through status() first.
    const Words& w = words[s];
    const bool alert = isAlert(s);
    Look l;
    l.label = QString::fromUtf8(w.label);
    l.symbol = QString::fromUtf8(w.symbol);
    // Alerts are tested first, then Offline gets the secondary text colour; the remaining statuses
    // share the normal one.
    l.foreground = alert ? SD2::attentionText() : s == Offline ? SD2::text2() : SD2::text();
    // Alerts are filled, with a border of the same colour; the others show only an outline.
    l.fill = alert ? SD2::attention() : SD3::clear();
    l.border = alert ? SD2::attention() : SD2::outline();
    l.dashed = s == Offline;
    return l;
}

QString SD2Status::label(int s) const {
    return look(status(s)).label;
}
QString SD2Status::symbol(int s) const {
    return look(status(s)).symbol;
}
QColor SD2Status::foreground(int s) const {
    return look(status(s)).foreground;
}
QColor SD2Status::fill(int s) const {
    return look(status(s)).fill;
}
QColor SD2Status::border(int s) const {
    return look(status(s)).border;
}
bool SD2Status::dashed(int s) const {
    return look(status(s)).dashed;
}

// SD2ButtonKind -----------------------------------------------------------------------

SD2ButtonKind::Look SD2ButtonKind::look(Kind k, bool small) {
    Look l;
    // Set before the switch because each case replaces the whole record and reads l.height back
    // into its last field.
    l.height = small ? 40 : 48;
    switch (k) {
    case Primary:
        l = {SD2::primaryText(), SD2::primary(), SD3::clear(), small ? 18.0 : 26.0, l.height};
        break;
    case Secondary:
        l = {SD2::text(), SD2::inset(), SD2::buttonBorder(), small ? 18.0 : 26.0, l.height};
        break;
    case Plain:
        // Plain has neither fill nor border and takes much narrower padding than the other two
        // kinds.
        l = {SD2::primary(), SD3::clear(), SD3::clear(), small ? 8.0 : 10.0, l.height};
        break;
    }
    return l;
}

QColor SD2ButtonKind::foreground(int k) const {
    // Colours do not depend on the size, so false is passed for small here and in the other colour
    // getters.
    return look(sd2Kind(k), false).foreground;
}
QColor SD2ButtonKind::fill(int k) const {
    return look(sd2Kind(k), false).fill;
}
QColor SD2ButtonKind::border(int k) const {
    return look(sd2Kind(k), false).border;
}
qreal SD2ButtonKind::padding(int k, bool small) const {
    return look(sd2Kind(k), small).padding;
}
qreal SD2ButtonKind::height(int k, bool small) const {
    return look(sd2Kind(k), small).height;
}

// SD3ButtonKind -----------------------------------------------------------------------

SD3ButtonKind::Look SD3ButtonKind::look(Kind k, bool small) {
    // Padding and height depend on the size alone here, so Text keeps the same padding as the
    // filled kinds.
    const qreal padding = small ? 18 : 26;
    const qreal height = small ? 40 : 48;
    switch (k) {
    case Primary:
        return {SD3::primaryText(), SD3::primary(), SD3::clear(), padding, height};
    case Secondary:
        return {SD3::text(), SD3::inset(), SD3::buttonBorder(), padding, height};
    case Text:
        return {SD3::text(), SD3::clear(), SD3::clear(), padding, height};
    case Attention:
        return {SD3::attentionText(), SD3::attention(), SD3::clear(), padding, height};
    }
    // Reached only by a value outside the enumerators, which then looks like Primary.
    return {SD3::primaryText(), SD3::primary(), SD3::clear(), padding, height};
}

QColor SD3ButtonKind::foreground(int k) const {
    return look(sd3Kind(k), false).foreground;
}
QColor SD3ButtonKind::fill(int k) const {
    return look(sd3Kind(k), false).fill;
}
QColor SD3ButtonKind::border(int k) const {
    return look(sd3Kind(k), false).border;
}
qreal SD3ButtonKind::padding(int k, bool small) const {
    return look(sd3Kind(k), small).padding;
}
qreal SD3ButtonKind::height(int k, bool small) const {
    return look(sd3Kind(k), small).height;
}
