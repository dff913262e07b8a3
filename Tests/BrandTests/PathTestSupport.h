/*
 * Turns a painter path into short strings, one for each move, line or whole cubic, so that a test
 * can compare a path with a plain list.
 */
#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <string>
#include <vector>

namespace brandtest {

// A path's elements as text ("M 10 -5", "L 20 5", "C 1 2 3 4 5 6"), for
// comparing parsers' output in tables.
inline std::vector<std::string> elements(const QPainterPath& path) {
    std::vector<std::string> out;
    // Tiny values are set to 0 first, because rounding noise or a negative zero would otherwise
    // print as something like "-0". Six significant digits hide the remaining noise.
    auto num = [](double v) {
        if (std::abs(v) < 1e-9)
            v = 0;
        return QString::number(v, 'g', 6).toStdString();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out.push_back("M " + num(e.x) + " " + num(e.y));
            break;
        case QPainterPath::LineToElement:
            out.push_back("L " + num(e.x) + " " + num(e.y));
            break;
        // Qt stores a cubic as three elements: this one holds the first control point, and the
        // next two hold the second control point and the end. Skipping those two keeps them from
        // being read again.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out.push_back("C " + num(e.x) + " " + num(e.y) + " " + num(c2.x) + " " + num(c2.y) +
                          " " + num(end.x) + " " + num(end.y));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return out;
}

} // namespace brandtest
