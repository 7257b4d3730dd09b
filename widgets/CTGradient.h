// SPDX-License-Identifier: GPL-3.0-or-later
// A colour gradient: colour stops in ascending order of position and a
// blending mode (RGB, or HSV with the hue turning forward or backward).
//
// A gradient is a value. Apart from setBlendingMode(), every operation that
// changes the stops returns a new gradient and leaves the receiver alone.
// Colours are 32-bit float RGBA components in 0..1; positions run 0..1 along
// the gradient (other positions are allowed and evaluate to the end colours).
//
// Errors: RangeException for a stop index or position that does not exist,
// InvalidArgumentException for an unknown blending mode or a position that is
// not a number, InvalidArchiveOperationException / InvalidUnarchiveOperationException
// for archiving (see WidgetErrors.h). A failing operation changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QRectF>

class QPainter;

namespace ventaro {

class Coder;

struct CTGradientElement
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
    float position = 0.0f;
};

class CTGradient
{
public:
    enum BlendingMode : std::int32_t { Linear = 0, Chromatic = 1, InverseChromatic = 2 };

    using ElementList = std::vector<CTGradientElement>;
    // One evaluation routine per blending mode: position in, RGBA out. Routines
    // walk the stops from the start, work on the stack and never allocate.
    using EvaluationFunction = void (*)(const ElementList& stops, float position,
                                        float* rgbaOut) noexcept;

    static constexpr float input_value_range[2] = {0.0f, 1.0f};
    static constexpr float output_value_ranges[8] = {0.0f, 1.0f, 0.0f, 1.0f,
                                                     0.0f, 1.0f, 0.0f, 1.0f};

    // An empty, linear gradient (opaque white everywhere).
    CTGradient();
    // Decodes a keyed archive (see encodeWithCoder). Raises
    // InvalidArchiveOperationException for a coder without keyed coding and
    // InvalidUnarchiveOperationException for a damaged archive.
    explicit CTGradient(Coder& coder);

    // Presets and the two-colour constructor.
    static CTGradient gradientWithBeginningColor(const QColor& begin, const QColor& end);
    static CTGradient aquaSelectedGradient();
    static CTGradient aquaNormalGradient();
    static CTGradient aquaPressedGradient();
    static CTGradient unifiedSelectedGradient();
    static CTGradient unifiedNormalGradient();
    static CTGradient unifiedPressedGradient();
    static CTGradient unifiedDarkGradient();
    static CTGradient sourceListSelectedGradient();
    static CTGradient sourceListUnselectedGradient();
    static CTGradient rainbowGradient();
    static CTGradient hydrogenSpectrumGradient();

    // Derived gradients.
    CTGradient gradientWithAlphaComponent(float alpha) const; // always linear
    CTGradient gradientWithBlendingMode(std::int32_t mode) const;
    CTGradient addColorStop(const QColor& color, float position) const;
    CTGradient removeColorStopAtIndex(unsigned index) const;
    CTGradient removeColorStopAtPosition(float position) const;

    // Queries.
    QColor colorStopAtIndex(unsigned index) const;
    QColor colorAtPosition(float position) const;
    // The same as colorAtPosition, unrounded: R, G, B, A.
    void evaluate(float position, float* rgbaOut) const noexcept
    {
        m_function(m_elements, position, rgbaOut);
    }
    std::int32_t blendingMode() const { return m_blendingMode; }
    const ElementList& elements() const { return m_elements; }
    unsigned colorStopCount() const { return static_cast<unsigned>(m_elements.size()); }

    void setBlendingMode(std::int32_t mode);

    // Drawing through the painter's current transform and clip. Angles are in
    // degrees, counter-clockwise on screen from the +x axis: 0 runs left to
    // right, 90 bottom to top, 270 top to bottom.
    void fillRect(QPainter& painter, const QRectF& rect, float angle) const;
    void radialFillRect(QPainter& painter, const QRectF& rect) const;
    void drawSwatchInRect(QPainter& painter, const QRectF& rect) const;

    // The axis of fillRect in the rectangle's own y-up frame (origin at the
    // rectangle's bottom-left), as the corner-to-corner construction gives it.
    struct Axis
    {
        double startX, startY, endX, endY;
    };
    static Axis axialFillAxis(const QRectF& rect, float angle);

    // Archiving (keyed coders only).
    void encodeWithCoder(Coder& coder) const;
    std::vector<char> archivedData() const; // binary property list
    static CTGradient
    fromArchivedData(const std::vector<char>& data); // raises like CTGradient(Coder&)

    // Element operations on this gradient's own list.
    void addElement(const CTGradientElement& element);
    // Both return the removed stop, or a record with position NaN when there is none.
    CTGradientElement removeElementAtIndex(unsigned index);
    CTGradientElement removeElementAtPosition(float position);
    const CTGradientElement* elementAtIndex(unsigned index) const;

    // Evaluation routines and colour conversions.
    static void linearEvaluation(const ElementList& stops, float position, float* rgbaOut) noexcept;
    static void chromaticEvaluation(const ElementList& stops, float position,
                                    float* rgbaOut) noexcept;
    static void inverseChromaticEvaluation(const ElementList& stops, float position,
                                           float* rgbaOut) noexcept;
    // (r, g, b) -> (h, s, v) in place, h in degrees, NaN for greys.
    static void transformRGB_HSV(float* components) noexcept;
    // (h, s, v) -> (r, g, b) in place; h is taken modulo 359.
    static void transformHSV_RGB(float* components) noexcept;

    friend bool operator==(const CTGradient& a, const CTGradient& b);

private:
    void _commonInit();
    void initWithCoder(Coder& coder);

    ElementList m_elements;
    std::int32_t m_blendingMode = Linear;
    EvaluationFunction m_function = &linearEvaluation;
};

bool operator==(const CTGradientElement& a, const CTGradientElement& b);

} // namespace ventaro
