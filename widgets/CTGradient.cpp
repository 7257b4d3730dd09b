// SPDX-License-Identifier: GPL-3.0-or-later
#include "CTGradient.h"

#include "KeyedCoder.h"
#include "WidgetErrors.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ventaro {

namespace {

// Used in exception messages; the two keys name the count and mode values in an archive.
constexpr const char* kClassName = "CTGradient";
constexpr const char* kElementCountKey = "CTGradientElementCount";
constexpr const char* kBlendingModeKey = "CTGradientBlendingMode";

// NaN marks a missing element's position and the undefined hue of a grey.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Largest side of the raster a fill is computed in; beyond it the painter scales.
constexpr int kMaxFillSide = 8192;
// Samples per device pixel of the colour table a fill reads from: enough that a
// hard edge lands on the right pixel and a smooth blend has no visible steps.
constexpr double kSamplesPerPixel = 4.0;
// Caps the colour table at 65536 entries, however long the fill axis is.
constexpr int kMaxSamples = 1 << 16;

// Turns a message into the std::string that the exception constructors take.
std::string reason(const QString& text)
{
    return text.toStdString();
}

// Components are stored as floats in 0..1, with the alpha taken from the colour.
CTGradientElement elementFromColor(const QColor& color, float position)
{
    // Colours from any colour model become plain RGB components first.
    const QColor rgb = color.toRgb();
    return {static_cast<float>(rgb.redF()), static_cast<float>(rgb.greenF()),
            static_cast<float>(rgb.blueF()), static_cast<float>(rgb.alphaF()), position};
}

// A position of NaN tells callers that nothing was removed; they test it with std::isnan.
CTGradientElement missingElement()
{
    return {0.0f, 0.0f, 0.0f, 0.0f, kNaN};
}

// Clamps into 0..1, so 1.2 becomes 1 and -0.1 becomes 0.
float unit(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f; // NaN -> 0
}

QColor colorFromComponents(const float* c)
{
    return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
}

// The stop search shared by the evaluation routines: A is the last stop before
// p, B the first at or after it; past either end both ends are the same stop.
// Returns false for an empty list.
bool findStops(const CTGradient::ElementList& stops, float p, const CTGradientElement*& a,
               const CTGradientElement*& b) noexcept
{
    if (stops.empty())
        return false;
    auto it = stops.begin();
    a = &*it;
    ++it;
    b = it != stops.end() ? &*it : nullptr;
    while (b && p > b->position) {
        a = b;
        ++it;
        b = it != stops.end() ? &*it : nullptr;
    }
    if (!b)
        b = a;
    return true;
}

void opaqueWhite(float* out) noexcept
{
    // An empty gradient evaluates to opaque white in every mode.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
}

// Interpolates through HSV. A forward blend lets hue only increase from a to b, wrapping past 360;
// a backward blend lets it only decrease. Example: a at hue 300 and b at hue 60. Forward, hb
// becomes 420 and the midpoint is 360, which comes out red. Backward, the hue runs down from 300
// through 180 to 60.
void hueEvaluation(const CTGradient::ElementList& stops, float p, float* out, bool forward) noexcept
{
    const CTGradientElement* a = nullptr;
    const CTGradientElement* b = nullptr;
    if (!findStops(stops, p, a, b)) {
        opaqueWhite(out);
        return;
    }
    float ha[3] = {a->red, a->green, a->blue};
    float hb[3] = {b->red, b->green, b->blue};
    CTGradient::transformRGB_HSV(ha);
    CTGradient::transformRGB_HSV(hb);

    // A grey has no hue of its own: it borrows its neighbour's, so only
    // saturation and value change between a grey and a colour.
    if (std::isnan(ha[0]) && std::isnan(hb[0])) {
        ha[0] = hb[0] = 0.0f;
    } else if (std::isnan(ha[0])) {
        ha[0] = hb[0];
    } else if (std::isnan(hb[0])) {
        hb[0] = ha[0];
    }

    if (forward && ha[0] > hb[0])
        hb[0] += 360.0f;
    else if (!forward && hb[0] > ha[0])
        ha[0] += 360.0f;

    // At or before a, or at or past b, the colour is that stop's own, converted back to RGB below.
    // Alpha is always blended linearly, never through HSV.
    if (a->position >= p) {
        out[0] = ha[0];
        out[1] = ha[1];
        out[2] = ha[2];
        out[3] = a->alpha;
    } else if (p >= b->position) {
        out[0] = hb[0];
        out[1] = hb[1];
        out[2] = hb[2];
        out[3] = b->alpha;
    } else {
        // Reached only when a->position < p < b->position, so the divisor is positive.
        const float t = (p - a->position) / (b->position - a->position);
        out[0] = ha[0] + (hb[0] - ha[0]) * t;
        out[1] = ha[1] + (hb[1] - ha[1]) * t;
        out[2] = ha[2] + (hb[2] - ha[2]) * t;
        out[3] = a->alpha + (b->alpha - a->alpha) * t;
    }
    // The hue may exceed 360 here; transformHSV_RGB wraps it.
    CTGradient::transformHSV_RGB(out);
}

QRgb premultiplied(const float* c)
{
    // Each channel is clamped, scaled to 0..255 and rounded, then premultiplied as the raster
    // format requires.
    auto channel = [](float v) { return static_cast<int>(std::lround(unit(v) * 255.0f)); };
    return qPremultiply(qRgba(channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3])));
}

// The gradient sampled evenly over 0..1 into premultiplied pixels.
std::vector<QRgb> colourTable(const CTGradient& gradient, double lengthInPixels)
{
    // Worked numbers: an axis 100 device pixels long gives ceil(400) + 1 = 401 samples at
    // positions i / 400. At least 2 samples are kept, so count - 1 is never zero.
    const double wanted = std::ceil(lengthInPixels * kSamplesPerPixel) + 1.0;
    const int count = static_cast<int>(std::clamp(wanted, 2.0, static_cast<double>(kMaxSamples)));
    std::vector<QRgb> table(static_cast<std::size_t>(count));
    float rgba[4];
    for (int i = 0; i < count; ++i) {
        gradient.evaluate(static_cast<float>(i) / static_cast<float>(count - 1), rgba);
        table[static_cast<std::size_t>(i)] = premultiplied(rgba);
    }
    return table;
}

QRgb lookUp(const std::vector<QRgb>& table, double t)
{
    const double last = static_cast<double>(table.size() - 1);
    // Adding 0.5 before truncating picks the nearest sample. t is clamped, so points beyond either
    // end repeat the end colour; with 401 entries, t = 0.5 gives index 200.
    const double index = std::clamp(t, 0.0, 1.0) * last + 0.5;
    return table[static_cast<std::size_t>(index)];
}

// The raster a fill of rect is computed in: one pixel per device pixel under
// the painter's current transform, within sane bounds.
struct Raster
{
    int width = 0;
    int height = 0;
    // Recomputed by rasterFor so that the raster exactly covers the rectangle.
    double scaleX = 1.0; // raster pixels per user unit
    double scaleY = 1.0;
};

Raster rasterFor(const QPainter& painter, const QRectF& rect)
{
    const QTransform m = painter.deviceTransform();
    Raster r;
    // The length of each transformed unit vector, so a rotation does not shrink the raster. The
    // floor of 1e-6 keeps the scale from reaching zero.
    r.scaleX = std::max(std::hypot(m.m11(), m.m12()), 1e-6);
    r.scaleY = std::max(std::hypot(m.m21(), m.m22()), 1e-6);
    // The 1e-6 keeps a product such as 200.0000001 from rounding up to 201. Example: a rect 100
    // wide at scale 2 gives 200 columns, clamped to 1..8192.
    r.width = static_cast<int>(std::clamp(std::ceil(rect.width() * r.scaleX - 1e-6), 1.0,
                                          static_cast<double>(kMaxFillSide)));
    r.height = static_cast<int>(std::clamp(std::ceil(rect.height() * r.scaleY - 1e-6), 1.0,
                                           static_cast<double>(kMaxFillSide)));
    // After clamping the sizes, the scale is recomputed so that width / scaleX equals the
    // rectangle's width exactly.
    r.scaleX = r.width / rect.width();
    r.scaleY = r.height / rect.height();
    return r;
}

} // namespace

// --- life cycle -----------------------------------------------------------

CTGradient::CTGradient()
{
    // The blending mode must be set so that m_function points at an evaluation routine before
    // evaluate can be used.
    _commonInit();
    setBlendingMode(Linear);
}

CTGradient::CTGradient(Coder& coder)
{
    // Throws if the archive is refused or damaged, so no half-decoded gradient is returned.
    initWithCoder(coder);
}

void CTGradient::_commonInit()
{
    m_elements.clear();
}

bool operator==(const CTGradientElement& a, const CTGradientElement& b)
{
    // Exact float comparison; a stop with a NaN component never equals anything, not even itself.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha &&
           a.position == b.position;
}

bool operator==(const CTGradient& a, const CTGradient& b)
{
    // m_function is not compared: setBlendingMode always sets it from the mode.
    return a.m_blendingMode == b.m_blendingMode && a.m_elements == b.m_elements;
}

// --- constructors ---------------------------------------------------------

CTGradient CTGradient::gradientWithBeginningColor(const QColor& begin, const QColor& end)
{
    CTGradient g;
    g.addElement(elementFromColor(begin, 0.0f));
    g.addElement(elementFromColor(end, 1.0f));
    return g;
}

namespace {

CTGradient fromStops(std::initializer_list<CTGradientElement> stops,
                     std::int32_t mode = CTGradient::Linear)
{
    CTGradient g;
    // Stops go through addElement, so they end up sorted by position, and equal positions keep
    // their listed order.
    for (const auto& s : stops)
        g.addElement(s);
    g.setBlendingMode(mode);
    return g;
}

CTGradientElement grey(float value, float position)
{
    return {value, value, value, 1.0f, position};
}

} // namespace

CTGradient CTGradient::aquaSelectedGradient()
{
    // The two stops at 0.5 make a hard edge in the middle. Below it the blend approaches the first
    // of them; above it the blend starts from the second.
    return fromStops({{0.58f, 0.86f, 0.98f, 1.0f, 0.0f},
                      {0.42f, 0.68f, 0.90f, 1.0f, 0.5f},
                      {0.64f, 0.80f, 0.94f, 1.0f, 0.5f},
                      {0.56f, 0.70f, 0.90f, 1.0f, 1.0f}});
}

CTGradient CTGradient::aquaNormalGradient()
{
    return fromStops({grey(0.95f, 0.0f), grey(0.83f, 0.5f), grey(0.95f, 0.5f), grey(0.92f, 1.0f)});
}

CTGradient CTGradient::aquaPressedGradient()
{
    return fromStops({grey(0.80f, 0.0f), grey(0.64f, 0.5f), grey(0.80f, 0.5f), grey(0.77f, 1.0f)});
}

CTGradient CTGradient::unifiedSelectedGradient()
{
    return fromStops({grey(0.85f, 0.0f), grey(0.95f, 1.0f)});
}

CTGradient CTGradient::unifiedNormalGradient()
{
    return fromStops({grey(0.75f, 0.0f), grey(0.90f, 1.0f)});
}

CTGradient CTGradient::unifiedPressedGradient()
{
    return fromStops({grey(0.60f, 0.0f), grey(0.75f, 1.0f)});
}

CTGradient CTGradient::unifiedDarkGradient()
{
    return fromStops({grey(0.68f, 0.0f), grey(0.83f, 1.0f)});
}

CTGradient CTGradient::sourceListSelectedGradient()
{
    return fromStops({{0.06f, 0.37f, 0.85f, 1.0f, 0.0f}, {0.30f, 0.60f, 0.92f, 1.0f, 1.0f}});
}

CTGradient CTGradient::sourceListUnselectedGradient()
{
    return fromStops({grey(0.43f, 0.0f), grey(0.60f, 1.0f)});
}

CTGradient CTGradient::rainbowGradient()
{
    // The end stop (0.54,0,1) has hue 60·0.54 + 240 = 272.4, so the Chromatic blend runs forward
    // in hue from 0 to 272.4.
    return fromStops({{1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, {0.54f, 0.0f, 1.0f, 1.0f, 1.0f}}, Chromatic);
}

CTGradient CTGradient::hydrogenSpectrumGradient()
{
    struct Line
    {
        float hue, centre, halfWidth;
    };
    static constexpr Line lines[] = {{22.0f, 0.145f, 0.01f},
                                     {200.0f, 0.71f, 0.008f},
                                     {253.0f, 0.885f, 0.005f},
                                     {275.0f, 0.965f, 0.003f}};

    CTGradient g;
    auto addHsv = [&g](float hue, float value, float position) {
        float c[3] = {hue, 1.0f, value};
        transformHSV_RGB(c);
        g.addElement({c[0], c[1], c[2], 1.0f, position});
    };
    // Each line adds three stops: a near-black stop on each side and a full-value stop at the
    // centre. For the first line they fall at 0.135, 0.145 and 0.155, with hues 20.2, 22 and 23.8.
    // Between lines the near-black stops blend, so the gaps stay dark.
    for (const Line& line : lines) {
        addHsv(line.hue - 180.0f * line.halfWidth, 0.001f, line.centre - line.halfWidth);
        addHsv(line.hue, 1.0f, line.centre);
        addHsv(line.hue + 180.0f * line.halfWidth, 0.001f, line.centre + line.halfWidth);
    }
    g.setBlendingMode(Chromatic);
    return g;
}

// --- derived gradients ----------------------------------------------------

CTGradient CTGradient::gradientWithAlphaComponent(float alpha) const
{
    CTGradient g;
    // Each stop keeps its colour and position, and only alpha is replaced. The value is not
    // clamped here; colorFromComponents and premultiplied clamp it when it is read.
    for (CTGradientElement e : m_elements) {
        e.alpha = alpha;
        g.addElement(e);
    }
    return g;
}

CTGradient CTGradient::gradientWithBlendingMode(std::int32_t mode) const
{
    // Works on a copy, so an unknown mode throws and leaves this gradient untouched.
    CTGradient g(*this);
    g.setBlendingMode(mode);
    return g;
}

// Returns a new gradient; this one is left unchanged. A NaN position is refused before insertion
// because it cannot be placed in the sorted list.
CTGradient CTGradient::addColorStop(const QColor& color, float position) const
{
    if (std::isnan(position))
        throw InvalidArgumentException(
            reason(QStringLiteral("-[%1 addColorStop:atPosition:]: position is not a number")
                       .arg(kClassName)));
    CTGradient g(*this);
    g.addElement(elementFromColor(color, position));
    return g;
}

CTGradient CTGradient::removeColorStopAtIndex(unsigned index) const
{
    CTGradient g(*this);
    // The copy is dropped when the index is out of range, so the exception leaves the caller's
    // gradient as it was.
    if (std::isnan(g.removeElementAtIndex(index).position))
        throw RangeException(
            reason(QStringLiteral("-[%1 removeColorStopAtIndex:]: index (%2) beyond bounds")
                       .arg(kClassName)
                       .arg(index)));
    return g;
}

CTGradient CTGradient::removeColorStopAtPosition(float position) const
{
    CTGradient g(*this);
    // Positions are matched exactly. Only the first matching stop, the earliest added among equal
    // positions, is removed, and a NaN position never matches, so it always throws.
    if (std::isnan(g.removeElementAtPosition(position).position))
        throw RangeException(reason(QString::asprintf(
            "-[%s removeColorStopAtPosition:]: no such colorStop at position (%f)", kClassName,
            static_cast<double>(position))));
    return g;
}

// --- queries and settings -------------------------------------------------

QColor CTGradient::colorStopAtIndex(unsigned index) const
{
    const CTGradientElement* e = elementAtIndex(index);
    if (!e)
        throw RangeException(
            reason(QStringLiteral("-[%1 colorStopAtIndex:]: index (%2) beyond bounds")
                       .arg(kClassName)
                       .arg(index)));
    const float c[4] = {e->red, e->green, e->blue, e->alpha};
    // Components outside 0..1 are clamped by colorFromComponents.
    return colorFromComponents(c);
}

QColor CTGradient::colorAtPosition(float position) const
{
    float c[4];
    // Dispatches through the current mode's routine.
    evaluate(position, c);
    return colorFromComponents(c);
}

void CTGradient::setBlendingMode(std::int32_t mode)
{
    EvaluationFunction function = nullptr;
    switch (mode) {
    case Linear:
        function = &linearEvaluation;
        break;
    case Chromatic:
        function = &chromaticEvaluation;
        break;
    case InverseChromatic:
        function = &inverseChromaticEvaluation;
        break;
    default:
        // No routine exists for other modes; keep the gradient as it was.
        throw InvalidArgumentException(
            reason(QStringLiteral("-[%1 setBlendingMode:]: unknown blending mode (%2)")
                       .arg(kClassName)
                       .arg(mode)));
    }
    // The mode and the routine change together, so evaluate always matches m_blendingMode.
    m_blendingMode = mode;
    m_function = function;
}

// --- element operations ---------------------------------------------------

void CTGradient::addElement(const CTGradientElement& element)
{
    // After every stop at the same position, so equal positions keep the order
    // in which they were added (a hard edge depends on it).
    const auto at =
        std::upper_bound(m_elements.begin(), m_elements.end(), element.position,
                         [](float p, const CTGradientElement& e) { return p < e.position; });
    // The list stays sorted ascending by position, which findStops depends on.
    m_elements.insert(at, element);
}

CTGradientElement CTGradient::removeElementAtIndex(unsigned index)
{
    // An index past the end removes nothing and returns the NaN-position marker.
    if (index >= m_elements.size())
        return missingElement();
    const auto at = m_elements.begin() + static_cast<std::ptrdiff_t>(index);
    const CTGradientElement removed = *at;
    m_elements.erase(at);
    return removed;
}

CTGradientElement CTGradient::removeElementAtPosition(float position)
{
    const auto at =
        std::find_if(m_elements.begin(), m_elements.end(),
                     [position](const CTGradientElement& e) { return e.position == position; });
    if (at == m_elements.end())
        return missingElement();
    const CTGradientElement removed = *at;
    m_elements.erase(at);
    return removed;
}

const CTGradientElement* CTGradient::elementAtIndex(unsigned index) const
{
    // The pointer aims into m_elements, so any later add or remove can invalidate it.
    return index < m_elements.size() ? &m_elements[index] : nullptr;
}

// --- evaluation -----------------------------------------------------------

void CTGradient::linearEvaluation(const ElementList& stops, float p, float* out) noexcept
{
    const CTGradientElement* a = nullptr;
    const CTGradientElement* b = nullptr;
    if (!findStops(stops, p, a, b)) {
        opaqueWhite(out);
        return;
    }
    // A stop is returned as is when p lies at or outside the pair's ends. That covers p before the
    // first stop, after the last stop, and exactly on a stop.
    const CTGradientElement* only = a->position >= p ? a : (p >= b->position ? b : nullptr);
    if (only) {
        out[0] = only->red;
        out[1] = only->green;
        out[2] = only->blue;
        out[3] = only->alpha;
        return;
    }
    // Worked numbers: stops of black at 0 and white at 1 with p = 0.25 give t = 0.25 and a 25%
    // grey.
    const float t = (p - a->position) / (b->position - a->position);
    out[0] = a->red + (b->red - a->red) * t;
    out[1] = a->green + (b->green - a->green) * t;
    out[2] = a->blue + (b->blue - a->blue) * t;
    out[3] = a->alpha + (b->alpha - a->alpha) * t;
}

void CTGradient::chromaticEvaluation(const ElementList& stops, float p, float* out) noexcept
{
    hueEvaluation(stops, p, out, true);
}

void CTGradient::inverseChromaticEvaluation(const ElementList& stops, float p, float* out) noexcept
{
    hueEvaluation(stops, p, out, false);
}

void CTGradient::transformRGB_HSV(float* c) noexcept
{
    const float r = c[0], g = c[1], b = c[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    float h;
    // A grey has no hue, so hue becomes NaN, and hueEvaluation borrows the neighbour's hue
    // instead.
    if (max == min)
        h = kNaN;
    else if (max == r)
        h = 60.0f * (g - b) / (max - min) + (g < b ? 360.0f : 0.0f);
    else if (max == g)
        h = 60.0f * (b - r) / (max - min) + 120.0f;
    else
        h = 60.0f * (r - g) / (max - min) + 240.0f;
    c[0] = h;
    // Saturation is 1 - min/max; black has max 0 and gets saturation 0 instead of a division by
    // zero.
    c[1] = max == 0.0f ? 0.0f : 1.0f - min / max;
    c[2] = max;
}

void CTGradient::transformHSV_RGB(float* c) noexcept
{
    const float h = c[0], s = c[1], v = c[2];
    // Modulo 359, not 360: a hue of exactly 359 comes out red, like 0.
    const float hp = std::fmod(h, 359.0f) / 60.0f;
    const float whole = std::floor(hp);
    // Brings the sector into 0..5 even when fmod leaves a negative hue.
    const int i = (static_cast<int>(whole) % 6 + 6) % 6;
    const float f = hp - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // Worked trace for hue 272.4, s 1, v 1: hp = 4.54, i = 4, f = 0.54, p = 0 and t = 0.54. Case 4
    // then gives (0.54,0,1), the same colour transformRGB_HSV started from.
    switch (i) {
    case 0:
        c[0] = v;
        c[1] = t;
        c[2] = p;
        break;
    case 1:
        c[0] = q;
        c[1] = v;
        c[2] = p;
        break;
    case 2:
        c[0] = p;
        c[1] = v;
        c[2] = t;
        break;
    case 3:
        c[0] = p;
        c[1] = q;
        c[2] = v;
        break;
    case 4:
        c[0] = t;
        c[1] = p;
        c[2] = v;
        break;
    default:
        c[0] = v;
        c[1] = p;
        c[2] = q;
        break;
    }
}

// --- drawing --------------------------------------------------------------

CTGradient::Axis CTGradient::axialFillAxis(const QRectF& rect, float angle)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Angle 0 runs from (x,y) along the width and angle 90 from (x,y) along the height. Both are
    // returned directly, without trigonometry.
    if (angle == 0.0f)
        return {x, y, x + w, y};
    if (angle == 90.0f)
        return {x, y, x, y + h};

    const double theta = static_cast<double>(
        static_cast<float>(static_cast<double>(angle) * std::numbers::pi / 180.0));
    const double T = std::fabs(std::tan(theta));
    const double cx = x + w * 0.5, cy = y + h * 0.5;
    double dx, dy;
    // The axis is centred on the rectangle, and its length L equals the rectangle's extent
    // projected onto the axis direction, w·|cos| + h·|sin|. The lines perpendicular to the axis at
    // its ends therefore touch opposite corners. Example: a 100 by 100 square at 45° gives L ≈
    // 141.4 and dx = dy = 50.
    if (T <= 1.0) {
        const double L = w / std::fabs(std::cos(theta)) + (h - T * w) * std::fabs(std::sin(theta));
        dx = std::cos(theta) * L / 2.0;
        dy = std::sin(theta) * L / 2.0;
    } else {
        // For steep angles the same length is worked out from the angle less 90°. Here -sin(phi)
        // equals cos(theta) and cos(phi) equals sin(theta), so the direction is unchanged.
        const double phi = std::numbers::pi * 90.0 / (-180.0) + theta;
        const double L = h / std::fabs(std::cos(phi)) +
                         (w - std::fabs(std::tan(phi)) * h) * std::fabs(std::sin(phi));
        dx = -std::sin(phi) * L / 2.0;
        dy = std::cos(phi) * L / 2.0;
    }
    return {cx - dx, cy - dy, cx + dx, cy + dy};
}

void CTGradient::fillRect(QPainter& painter, const QRectF& rect, float angle) const
{
    if (!(rect.width() > 0.0 && rect.height() > 0.0))
        return;
    const Raster r = rasterFor(painter, rect);
    // The axis in raster pixels, y down from the rectangle's top-left corner.
    const Axis axis = axialFillAxis(rect, angle);
    const double sx = (axis.startX - rect.x()) * r.scaleX;
    // y is measured up from the rectangle's lower edge, so dy is negated to step down through the
    // raster's rows.
    const double sy = (rect.y() + rect.height() - axis.startY) * r.scaleY;
    const double dx = (axis.endX - axis.startX) * r.scaleX;
    const double dy = -(axis.endY - axis.startY) * r.scaleY;
    const double length2 = dx * dx + dy * dy;
    // Nothing is drawn for a zero-length or non-finite axis.
    if (!(length2 > 0.0) || !std::isfinite(length2))
        return;

    const std::vector<QRgb> table = colourTable(*this, std::sqrt(length2));
    QImage image(r.width, r.height, QImage::Format_ARGB32_Premultiplied);
    // t along the axis is affine in the pixel position: step it per pixel.
    const double stepX = dx / length2;
    for (int row = 0; row < r.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        // t is the projection of the pixel centre onto the axis, divided by the squared length.
        // Example: angle 0 on a rect 100 raster pixels wide gives t = 0.005 for the first column,
        // rising by stepX = 0.01 per column.
        double t = ((0.5 - sx) * dx + (row + 0.5 - sy) * dy) / length2;
        for (int col = 0; col < r.width; ++col, t += stepX)
            line[col] = lookUp(table, t);
    }
    // The raster is sized to the rectangle in device pixels, so drawing it into rect maps it about
    // one to one.
    painter.drawImage(rect, image);
}

void CTGradient::radialFillRect(QPainter& painter, const QRectF& rect) const
{
    if (!(rect.width() > 0.0 && rect.height() > 0.0))
        return;
    const Raster r = rasterFor(painter, rect);
    // Worked numbers: a 100 by 50 rect gives an outer radius of 50 and a span of 49 from the inner
    // radius of 1. A pixel 25.5 from the centre gets t = 0.5, and points beyond the outer circle
    // clamp to the last colour.
    const double outer = rect.height() > rect.width() ? rect.height() / 2.0 : rect.width() / 2.0;
    const double inner = 1.0;
    const double cx = rect.width() * 0.5, cy = rect.height() * 0.5; // user units, from the top-left

    const std::vector<QRgb> table =
        colourTable(*this, std::fabs(outer - inner) * std::max(r.scaleX, r.scaleY));
    QImage image(r.width, r.height, QImage::Format_ARGB32_Premultiplied);
    const double span = outer - inner;
    for (int row = 0; row < r.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        const double py = (row + 0.5) / r.scaleY - cy;
        for (int col = 0; col < r.width; ++col) {
            const double px = (col + 0.5) / r.scaleX - cx;
            const double d = std::sqrt(px * px + py * py);
            // Extended beyond both circles: inside the inner one the first
            // colour, outside the outer one the last.
            const double t = span > 0.0 ? (d - inner) / span : (d < inner ? 0.0 : 1.0);
            line[col] = lookUp(table, t);
        }
    }
    painter.drawImage(rect, image);
}

void CTGradient::drawSwatchInRect(QPainter& painter, const QRectF& rect) const
{
    // The swatch is an axial fill at 45°, running corner to corner on a square.
    fillRect(painter, rect, 45.0f);
}

// --- archiving ------------------------------------------------------------

void CTGradient::encodeWithCoder(Coder& coder) const
{
    if (!coder.allowsKeyedCoding())
        throw InvalidArchiveOperationException("Only supports NSKeyedArchiver coders");
    // Each stop is written as five unkeyed floats in the order red, green, blue, alpha, position.
    // initWithCoder reads them back in the same order, after the keyed count and mode.
    for (const CTGradientElement& e : m_elements) {
        coder.encodeFloat(e.red);
        coder.encodeFloat(e.green);
        coder.encodeFloat(e.blue);
        coder.encodeFloat(e.alpha);
        coder.encodeFloat(e.position);
    }
    coder.encodeInt32(static_cast<std::int32_t>(m_elements.size()), kElementCountKey);
    coder.encodeInt32(m_blendingMode, kBlendingModeKey);
}

void CTGradient::initWithCoder(Coder& coder)
{
    if (!coder.allowsKeyedCoding())
        throw InvalidArchiveOperationException("Only supports NSKeyedArchiver coders");
    _commonInit();
    // The range check assumes the modes from Linear to InverseChromatic are consecutive values.
    const std::int32_t mode = coder.decodeInt32(kBlendingModeKey);
    if (mode < Linear || mode > InverseChromatic)
        throw InvalidUnarchiveOperationException(
            reason(QStringLiteral("-[%1 initWithCoder:]: blending mode (%2) out of range")
                       .arg(kClassName)
                       .arg(mode)));
    setBlendingMode(mode);

    const std::int32_t count = coder.decodeInt32(kElementCountKey);
    if (count < 0)
        throw InvalidUnarchiveOperationException(
            reason(QStringLiteral("-[%1 initWithCoder:]: element count (%2) out of range")
                       .arg(kClassName)
                       .arg(count)));
    // A count that disagrees with the values present means a damaged archive:
    // decoding part of it would yield a gradient nobody archived.
    if (auto* keyed = dynamic_cast<KeyedUnarchiver*>(&coder);
        keyed && keyed->remainingValues() != static_cast<std::size_t>(count) * 5u)
        throw InvalidUnarchiveOperationException(reason(
            QStringLiteral(
                "-[%1 initWithCoder:]: element count (%2) does not match the %3 archived values")
                .arg(kClassName)
                .arg(count)
                .arg(keyed->remainingValues())));

    ElementList decoded;
    // At most 4096 stops are reserved up front, so a large count from the archive does not force a
    // large allocation before any value is read.
    decoded.reserve(static_cast<std::size_t>(std::min(count, 4096)));
    for (std::int32_t i = 0; i < count; ++i) {
        CTGradientElement e;
        e.red = coder.decodeFloat();
        e.green = coder.decodeFloat();
        e.blue = coder.decodeFloat();
        e.alpha = coder.decodeFloat();
        e.position = coder.decodeFloat();
        // Colour components must lie in 0..1 and the position must be finite; NaN fails every one
        // of these comparisons.
        const bool sound = e.red >= 0.0f && e.red <= 1.0f && e.green >= 0.0f && e.green <= 1.0f &&
                           e.blue >= 0.0f && e.blue <= 1.0f && e.alpha >= 0.0f && e.alpha <= 1.0f &&
                           std::isfinite(e.position);
        if (!sound)
            throw InvalidUnarchiveOperationException(
                reason(QStringLiteral("-[%1 initWithCoder:]: colour stop %2 is out of range")
                           .arg(kClassName)
                           .arg(i)));
        decoded.push_back(e);
    }
    // Stops are added only after all of them have been checked, and addElement sorts them by
    // position.
    for (const CTGradientElement& e : decoded)
        addElement(e);
}

std::vector<char> CTGradient::archivedData() const
{
    KeyedArchiver archiver;
    encodeWithCoder(archiver);
    // Encodes into a fresh archiver and returns its binary form.
    return archiver.encodedData(KeyedArchiver::Format::Binary);
}

CTGradient CTGradient::fromArchivedData(const std::vector<char>& data)
{
    KeyedUnarchiver unarchiver(data);
    // Any exception from initWithCoder reaches the caller, and no gradient is returned.
    return CTGradient(unarchiver);
}

} // namespace ventaro
