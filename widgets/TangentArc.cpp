// SPDX-License-Identifier: GPL-3.0-or-later
#include "TangentArc.h"

#include <QPainterPath>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ventaro {

void addArcToPoint(QPainterPath& path, const QPointF& corner, const QPointF& toward, double radius)
{
    const QPointF from = path.currentPosition();
    const QPointF u = from - corner;
    const QPointF v = toward - corner;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    const double cross = u.x() * v.y() - u.y() * v.x();
    if (!(radius > 0.0) || lu == 0.0 || lv == 0.0 || std::fabs(cross) < 1e-12 * lu * lv) {
        path.lineTo(corner);
        return;
    }
    const QPointF du = u / lu;
    const QPointF dv = v / lv;
    // The angle at the corner between the two legs; the circle touches both
    // legs at radius / tan(angle / 2) from the corner.
    const double cosAngle = std::clamp(du.x() * dv.x() + du.y() * dv.y(), -1.0, 1.0);
    const double half = std::acos(cosAngle) / 2.0;
    const double reach = radius / std::tan(half);
    const QPointF t1 = corner + du * reach;
    const QPointF t2 = corner + dv * reach;
    QPointF bisector = du + dv;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(half));

    path.lineTo(t1);
    // arcTo measures angles with y flipped: the point at angle a is
    // (cx + r cos a, cy - r sin a), whatever way the coordinates run.
    auto angleOf = [&centre](const QPointF& p) {
        return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / std::numbers::pi;
    };
    const double start = angleOf(t1);
    double sweep = angleOf(t2) - start;
    while (sweep > 180.0)
        sweep -= 360.0;
    while (sweep < -180.0)
        sweep += 360.0;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2.0 * radius, 2.0 * radius);
    path.arcTo(box, start, sweep);
}

} // namespace ventaro
