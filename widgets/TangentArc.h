// SPDX-License-Identifier: GPL-3.0-or-later
// Tangent arcs on QPainterPath: a line from the current point toward a corner,
// then an arc of the given radius that turns toward the next point, the way
// rounded outlines are traced corner by corner.
#pragma once

class QPainterPath;
class QPointF;

namespace ventaro {

// Appends to path (which must have a current point) a line from the current
// point to where a circle of the radius touches the line current→corner, then
// the arc of that circle to where it touches the line corner→toward. With a
// zero radius or collinear points it appends a line to the corner instead.
void addArcToPoint(QPainterPath& path, const QPointF& corner, const QPointF& toward, double radius);

} // namespace ventaro
