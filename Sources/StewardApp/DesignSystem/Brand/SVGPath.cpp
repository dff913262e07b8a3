#include "DesignSystem/Brand/SVGPath.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

namespace steward::SVGPath {

namespace {

// A plain decimal number: an optional sign, digits with at most one full
// stop, at least one digit. Anything else (a lone sign or stop, 1.2.3, a tab
// between two numbers) does not read.
std::optional<double> readNumber(const QString& token) {
    qsizetype i = 0;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-'))
        ++i;
    bool digit = false;
    bool stop = false;
    for (; i < token.size(); ++i) {
        const QChar c = token[i];
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !stop) {
            stop = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = token.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

class Reader {
public:
    void finishToken() {
        if (auto n = readNumber(token_))
            numbers_.append(*n);
        token_.clear();
    }

    void apply() {
        const QList<double>& n = numbers_;
        switch (command_) {
        case U'M':
            if (n.size() >= 2) {
                current_ = {n[0], n[1]};
                path_.moveTo(current_);
                started_ = true;
            }
            break;
        case U'L':
            if (n.size() >= 2)
                lineTo({n[0], n[1]});
            break;
        case U'H':
            if (n.size() >= 1)
                lineTo({n[0], current_.y()});
            break;
        case U'V':
            if (n.size() >= 1)
                lineTo({current_.x(), n[0]});
            break;
        case U'C':
            if (n.size() >= 6) {
                current_ = {n[4], n[5]};
                if (started_)
                    path_.cubicTo({n[0], n[1]}, {n[2], n[3]}, current_);
            }
            break;
        case U'Q':
            if (n.size() >= 4) {
                current_ = {n[2], n[3]};
                if (started_)
                    path_.quadTo({n[0], n[1]}, current_);
            }
            break;
        case U'Z':
            if (started_)
                path_.closeSubpath();
            break;
        default:
            break;
        }
        numbers_.clear();
    }

    void read(QStringView text) {
        for (char32_t c : text.toUcs4()) {
            if (QChar::isLetter(c)) {
                finishToken();
                apply();
                command_ = c;
            } else if (c == U' ' || c == U',') {
                finishToken();
            } else if (c == U'-') {
                if (!token_.isEmpty())
                    finishToken();
                token_.append(u'-');
            } else {
                token_.append(QString::fromUcs4(&c, 1));
            }
        }
        finishToken();
        apply();
    }

    QPainterPath path() const { return path_; }

private:
    // Drawing needs a current point: a segment before the first move is
    // left out, as it has nowhere to start.
    void lineTo(QPointF p) {
        current_ = p;
        if (started_)
            path_.lineTo(p);
    }

    QPainterPath path_;
    char32_t command_ = U' ';
    QList<double> numbers_;
    QPointF current_{0, 0};
    QString token_;
    bool started_ = false;
};

} // namespace

QPainterPath parse(QStringView text) {
    // A new path fills even-odd already; setting the rule on an empty path
    // would give it a stray element.
    Reader reader;
    reader.read(text);
    return reader.path();
}

} // namespace steward::SVGPath
