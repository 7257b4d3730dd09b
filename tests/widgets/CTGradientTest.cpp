// SPDX-License-Identifier: GPL-3.0-or-later
#include "CTGradient.h"
#include "KeyedCoder.h"
#include "WidgetErrors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

using ventaro::CTGradient;
using ventaro::CTGradientElement;

namespace {

using RGBA = std::array<float, 4>;

// Adds each element in turn and only then sets the mode, so the stops end up in the order the
// gradient keeps them. The default mode is Linear. Elements are written as red, green, blue, alpha
// and position: {1, 0, 0, 1, 0} is opaque red at position 0.
CTGradient stops(std::initializer_list<CTGradientElement> list,
                 std::int32_t mode = CTGradient::Linear)
{
    CTGradient g;
    for (const auto& e : list)
        g.addElement(e);
    g.setBlendingMode(mode);
    return g;
}

// Opaque red at 0 and opaque blue at 1, the pair the chromatic and inverse rows blend between.
const CTGradientElement kRed0{1, 0, 0, 1, 0};
const CTGradientElement kBlue1{0, 0, 1, 1, 1};

// out starts at zero, so any component evaluate() does not write reads as 0 and fails the
// comparison.
RGBA evaluate(const CTGradient& g, float p)
{
    RGBA out{};
    g.evaluate(p, out.data());
    return out;
}

// Every component is checked within the tolerance. The message carries the row's name and the
// component index, so a failure points to one row of a table.
void expectColour(const RGBA& actual, const RGBA& expected, float tolerance,
                  const std::string& what)
{
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", component " << i;
}

// make is a factory, so each row evaluates a gradient built fresh for it.
struct EvaluationCase
{
    const char* name;
    std::function<CTGradient()> make;
    float position;
    RGBA expected;
};

} // namespace

// An empty gradient gives opaque white in every mode and at any position, even -2 or 7. Between
// offset stops 0.2 and 0.8, position 0.5 lies (0.5 - 0.2) / 0.6 = half way, which gives {0.5, 0,
// 0.5, 1}. Chromatic red to blue runs the hue from 0 up to 240, so 0.25, 0.5 and 0.75 land on hues
// 60, 120 and 180. Inverse runs the other way round, so its midpoint is hue 300, magenta.
TEST(CTGradientEvaluation, Table)
{
    const CTGradientElement grey05{0.5f, 0.5f, 0.5f, 1, 0};
    const CTGradientElement red1{1, 0, 0, 1, 1};
    const CTGradientElement single{0.2f, 0.4f, 0.6f, 0.8f, 0.5f};
    // The grey row takes grey05's hue from red: saturation 0 to 1 and value 0.5 to 1 give s 0.5
    // and v 0.75 at the midpoint. That is r 0.75 and g = b = 0.75 × (1 - 0.5) = 0.375. The
    // rainbow's end hue of 272.4 falls between 240 and 300, so r = (272.4 - 240) / 60 = 0.54.
    const EvaluationCase cases[] = {
        {"empty linear", [] { return CTGradient(); }, 0.3f, {1, 1, 1, 1}},
        {"empty chromatic",
         [] { return CTGradient().gradientWithBlendingMode(1); },
         -2.0f,
         {1, 1, 1, 1}},
        {"empty inverse",
         [] { return CTGradient().gradientWithBlendingMode(2); },
         7.0f,
         {1, 1, 1, 1}},
        {"one stop below", [&] { return stops({single}); }, 0.0f, {0.2f, 0.4f, 0.6f, 0.8f}},
        {"one stop above, chromatic",
         [&] { return stops({single}, 1); },
         1.0f,
         {0.2f, 0.4f, 0.6f, 0.8f}},
        {"one stop at, inverse",
         [&] { return stops({single}, 2); },
         0.5f,
         {0.2f, 0.4f, 0.6f, 0.8f}},
        {"linear midway, alpha too",
         [] {
             // Alpha is blended like the colour channels: at 0.25 all four components are 0.25.
             return stops({{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}});
         },
         0.25f,
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"below the first stop",
         [] {
             // Positions outside the first and last stop are clamped to the end colours, as the
             // next two rows show.
             return stops({{1, 0, 0, 1, 0.2f}, {0, 0, 1, 1, 0.8f}});
         },
         0.1f,
         {1, 0, 0, 1}},
        {"above the last stop",
         [] {
             return stops({{1, 0, 0, 1, 0.2f}, {0, 0, 1, 1, 0.8f}});
         },
         0.9f,
         {0, 0, 1, 1}},
        {"between offset stops",
         [] {
             return stops({{1, 0, 0, 1, 0.2f}, {0, 0, 1, 1, 0.8f}});
         },
         0.5f,
         {0.5f, 0, 0.5f, 1}},
        {"chromatic red->blue passes yellow",
         [] {
             // These three lambdas build the same gradient, and only the position changes between
             // them.
             return stops({kRed0, kBlue1}, 1);
         },
         0.25f,
         {1, 1, 0, 1}},
        {"chromatic red->blue passes green",
         [] {
             return stops({kRed0, kBlue1}, 1);
         },
         0.5f,
         {0, 1, 0, 1}},
        {"chromatic red->blue passes cyan",
         [] {
             return stops({kRed0, kBlue1}, 1);
         },
         0.75f,
         {0, 1, 1, 1}},
        {"inverse red->blue passes magenta",
         [] {
             return stops({kRed0, kBlue1}, 2);
         },
         0.5f,
         {1, 0, 1, 1}},
        // The grey borrows red's hue: only saturation and value change.
        {"grey takes the colour's hue",
         [&] {
             // grey05 and red1 are captured by reference from the test's locals. They outlive the
             // loop that calls the lambdas.
             return stops({grey05, red1}, 1);
         },
         0.5f,
         {0.75f, 0.375f, 0.375f, 1}},
        {"two greys use hue 0",
         [] {
             // Both greys have no hue, so hue 0 with saturation 0 leaves a plain grey whose value
             // is midway, 0.5.
             return stops({{0.2f, 0.2f, 0.2f, 1, 0}, {0.8f, 0.8f, 0.8f, 1, 1}}, 1);
         },
         0.5f,
         {0.5f, 0.5f, 0.5f, 1}},
        {"hard edge: the stop added first",
         [] { return CTGradient::aquaSelectedGradient(); },
         0.5f,
         {0.42f, 0.68f, 0.90f, 1}},
        {"hard edge: just below",
         [] { return CTGradient::aquaSelectedGradient(); },
         0.4999f,
         {0.42f, 0.68f, 0.90f, 1}},
        {"hard edge: just above",
         [] { return CTGradient::aquaSelectedGradient(); },
         0.5001f,
         {0.64f, 0.80f, 0.94f, 1}},
        {"rainbow starts red", [] { return CTGradient::rainbowGradient(); }, 0.0f, {1, 0, 0, 1}},
        {"rainbow ends at hue 272.4",
         [] { return CTGradient::rainbowGradient(); },
         1.0f,
         {0.54f, 0, 1, 1}},
        {"rainbow past its end",
         [] { return CTGradient::rainbowGradient(); },
         3.0f,
         {0.54f, 0, 1, 1}},
        // Hue 136.2 = half of 272.4.
        {"rainbow midway", [] { return CTGradient::rainbowGradient(); }, 0.5f, {0, 1, 0.27f, 1}},
        {"hydrogen line at hue 22",
         [] { return CTGradient::hydrogenSpectrumGradient(); },
         0.145f,
         {1, 22.0f / 60.0f, 0, 1}},
        {"hydrogen is black between lines",
         [] { return CTGradient::hydrogenSpectrumGradient(); },
         0.5f,
         {0, 0, 0, 1}},
        {"unified normal midway",
         [] { return CTGradient::unifiedNormalGradient(); },
         0.5f,
         {0.825f, 0.825f, 0.825f, 1}},
    };
    // The tolerance of 0.005 allows for expected values written to two decimals, such as 0.54 and
    // 0.27.
    for (const auto& c : cases)
        expectColour(evaluate(c.make(), c.position), c.expected, 0.005f, c.name);
}

// transformRGB_HSV works in place on three floats. Hue comes out in degrees, and saturation and
// value from 0 to 1. A colour with no saturation gets a NaN hue.
TEST(CTGradientEvaluation, HueConversions)
{
    struct Case
    {
        RGBA rgb;
        float hue, saturation, value;
    };
    // For {0.5, 0.25, 0} the value is the largest channel, 0.5, and the saturation is (0.5 - 0) /
    // 0.5 = 1. The hue is 60 × (0.25 - 0) / 0.5 = 30. For {1, 0, 0.5} the hue is 60 × (0 - 0.5) /
    // 1 = -30, which wraps to 330.
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},
        {{0, 1, 0, 1}, 120, 1, 1},
        {{0, 0, 1, 1}, 240, 1, 1},
        {{1, 0, 0.5f, 1}, 330, 1, 1},
        {{0.5f, 0.25f, 0, 1}, 30, 1, 0.5f},
        {{0, 0, 0, 1}, NAN, 0, 0},
        {{0.4f, 0.4f, 0.4f, 1}, NAN, 0, 0.4f},
    };
    for (const auto& c : cases) {
        float hsv[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        CTGradient::transformRGB_HSV(hsv);
        // NaN never equals itself, so the rows with no hue are checked with isnan.
        if (std::isnan(c.hue))
            EXPECT_TRUE(std::isnan(hsv[0]));
        else
            EXPECT_NEAR(hsv[0], c.hue, 1e-4);
        EXPECT_NEAR(hsv[1], c.saturation, 1e-6);
        EXPECT_NEAR(hsv[2], c.value, 1e-6);
        // The round trip runs only for coloured rows, because a NaN hue cannot be turned back into
        // RGB.
        if (!std::isnan(c.hue)) {
            CTGradient::transformHSV_RGB(hsv);
            expectColour({hsv[0], hsv[1], hsv[2], 1}, c.rgb, 1e-5f, "round trip");
        }
    }

    // The modulus is 359: 359 is red like 0, and 359.5 is 0.5.
    auto rgbOf = [](float hue) {
        // Full saturation and value, so only the hue decides the colour.
        float c[3] = {hue, 1, 1};
        CTGradient::transformHSV_RGB(c);
        return RGBA{c[0], c[1], c[2], 1};
    };
    // The tolerance is zero: wrapping the hue must give exactly the same floats as the unwrapped
    // hue.
    expectColour(rgbOf(359.0f), rgbOf(0.0f), 0.0f, "hue 359");
    expectColour(rgbOf(359.5f), rgbOf(0.5f), 0.0f, "hue 359.5");
    expectColour(rgbOf(0.0f), {1, 0, 0, 1}, 0.0f, "hue 0");
}

// Added in the order red 0.5, green 0.2, blue 0.5, white 0. Sorted, this becomes white 0, green
// 0.2, red 0.5, blue 0.5.
TEST(CTGradientStops, OrderAndPresets)
{
    // Equal positions keep the order of adding; the list stays sorted.
    const CTGradient g =
        stops({{1, 0, 0, 1, 0.5f}, {0, 1, 0, 1, 0.2f}, {0, 0, 1, 1, 0.5f}, {1, 1, 1, 1, 0.0f}});
    ASSERT_EQ(g.colorStopCount(), 4u);
    EXPECT_EQ(g.elementAtIndex(0)->position, 0.0f);
    EXPECT_EQ(g.elementAtIndex(1)->position, 0.2f);
    EXPECT_EQ(g.elementAtIndex(2)->red, 1.0f);
    EXPECT_EQ(g.elementAtIndex(3)->blue, 1.0f);
    // An index past the end yields a null pointer, not an exception.
    EXPECT_EQ(g.elementAtIndex(4), nullptr);

    // The stop count and blending mode for each preset. Only the rainbow and hydrogen gradients
    // are chromatic.
    struct Preset
    {
        CTGradient gradient;
        unsigned count;
        std::int32_t mode;
    };
    const Preset presets[] = {
        {CTGradient::aquaSelectedGradient(), 4, 0},
        {CTGradient::aquaNormalGradient(), 4, 0},
        {CTGradient::aquaPressedGradient(), 4, 0},
        {CTGradient::unifiedSelectedGradient(), 2, 0},
        {CTGradient::unifiedNormalGradient(), 2, 0},
        {CTGradient::unifiedPressedGradient(), 2, 0},
        {CTGradient::unifiedDarkGradient(), 2, 0},
        {CTGradient::sourceListSelectedGradient(), 2, 0},
        {CTGradient::sourceListUnselectedGradient(), 2, 0},
        {CTGradient::rainbowGradient(), 2, 1},
        {CTGradient::hydrogenSpectrumGradient(), 12, 1},
    };
    for (const auto& p : presets) {
        EXPECT_EQ(p.gradient.colorStopCount(), p.count);
        EXPECT_EQ(p.gradient.blendingMode(), p.mode);
    }
    // The second of the aqua stops at 0.5 is the lighter one.
    EXPECT_NEAR(CTGradient::aquaNormalGradient().elementAtIndex(2)->red, 0.95f, 1e-6);
    // Hydrogen: the first line's outer stops are almost black, at centre ± half-width.
    const CTGradient h = CTGradient::hydrogenSpectrumGradient();
    // The first line's centre is 0.145 and its outer stops sit 0.01 away on each side. This
    // matches the hue-22 line that the evaluation table samples at 0.145.
    EXPECT_NEAR(h.elementAtIndex(0)->position, 0.135f, 1e-6);
    EXPECT_NEAR(h.elementAtIndex(2)->position, 0.155f, 1e-6);
    EXPECT_LT(h.elementAtIndex(0)->red, 0.002f);

    // The QColors become float components. Red given as HSV still compares equal to {1, 0, 0, 1}
    // at position 0, and the result is linear.
    const CTGradient two =
        CTGradient::gradientWithBeginningColor(QColor::fromHsvF(0.0, 1.0, 1.0), Qt::blue);
    EXPECT_EQ(two.blendingMode(), CTGradient::Linear);
    EXPECT_EQ(*two.elementAtIndex(0), (CTGradientElement{1, 0, 0, 1, 0}));
    EXPECT_EQ(*two.elementAtIndex(1), (CTGradientElement{0, 0, 1, 1, 1}));
}

// Each derived call works on a const gradient and returns a new one. The comparison with before
// shows the receiver unchanged.
TEST(CTGradientDerived, ReturnNewGradientsAndLeaveTheReceiver)
{
    const CTGradient aqua = CTGradient::aquaSelectedGradient();
    const CTGradient before = aqua;

    // aquaSelected has stops at 0, 0.5, 0.5 and 1. Removing the first stop at 0.5 leaves the
    // lighter one, red 0.64, at index 1.
    const CTGradient removed = aqua.removeColorStopAtPosition(0.5f);
    ASSERT_EQ(removed.colorStopCount(), 3u);
    EXPECT_NEAR(removed.elementAtIndex(1)->red, 0.64f, 1e-6) << "only the first stop at 0.5 goes";
    EXPECT_EQ(aqua, before);

    // Removing the last stop leaves the second 0.5 stop at index 2.
    const CTGradient fewer = aqua.removeColorStopAtIndex(3);
    EXPECT_EQ(fewer.colorStopCount(), 3u);
    EXPECT_EQ(fewer.elementAtIndex(2)->position, 0.5f);

    // The new stop follows both existing 0.5 stops, so it lands at index 3. The 8-bit alpha 128 is
    // stored as 128/255.
    const CTGradient more = aqua.addColorStop(QColor(255, 0, 0, 128), 0.5f);
    ASSERT_EQ(more.colorStopCount(), 5u);
    EXPECT_EQ(more.elementAtIndex(3)->red, 1.0f) << "after the stops already at 0.5";
    EXPECT_NEAR(more.elementAtIndex(3)->alpha, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(aqua, before);

    // Setting alpha also gives back a Linear gradient, even from the chromatic rainbow. Every stop
    // gets the new alpha and the preset itself still has alpha 1.
    const CTGradient faded = CTGradient::rainbowGradient().gradientWithAlphaComponent(0.25f);
    EXPECT_EQ(faded.blendingMode(), CTGradient::Linear);
    EXPECT_EQ(faded.elementAtIndex(0)->alpha, 0.25f);
    EXPECT_EQ(faded.elementAtIndex(1)->alpha, 0.25f);
    EXPECT_EQ(CTGradient::rainbowGradient().elementAtIndex(0)->alpha, 1.0f);

    // Only the mode changes; the element list compares equal to the receiver's.
    const CTGradient inverse = aqua.gradientWithBlendingMode(CTGradient::InverseChromatic);
    EXPECT_EQ(inverse.blendingMode(), 2);
    EXPECT_EQ(inverse.elements(), aqua.elements());
    EXPECT_EQ(aqua.blendingMode(), 0);

    EXPECT_EQ(aqua.colorStopAtIndex(0), QColor::fromRgbF(0.58f, 0.86f, 0.98f, 1.0f));
    // At a hard edge colorAtPosition agrees with evaluate(): the stop added first wins.
    EXPECT_EQ(aqua.colorAtPosition(0.5f), QColor::fromRgbF(0.42f, 0.68f, 0.90f, 1.0f));
}

TEST(CTGradientDerived, ErrorsCarryTheirReasonsAndChangeNothing)
{
    // Returns the message of a RangeException, or a marker string if the call threw nothing. Any
    // other exception leaves the lambda and fails the test.
    auto reasonOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const ventaro::RangeException& e) {
            return e.what();
        }
        return "(no RangeException)";
    };
    const CTGradient empty;
    const CTGradient aqua = CTGradient::aquaSelectedGradient();
    // Messages name the method in selector form and print the index. A position is printed with
    // six decimals, so 0.25 appears as 0.250000.
    EXPECT_EQ(reasonOf([&] { (void)empty.removeColorStopAtIndex(0); }),
              "-[CTGradient removeColorStopAtIndex:]: index (0) beyond bounds");
    EXPECT_EQ(reasonOf([&] { (void)aqua.removeColorStopAtIndex(4); }),
              "-[CTGradient removeColorStopAtIndex:]: index (4) beyond bounds");
    EXPECT_EQ(reasonOf([&] { (void)aqua.removeColorStopAtPosition(0.25f); }),
              "-[CTGradient removeColorStopAtPosition:]: no such colorStop at position (0.250000)");
    EXPECT_EQ(reasonOf([&] { (void)aqua.colorStopAtIndex(9); }),
              "-[CTGradient colorStopAtIndex:]: index (9) beyond bounds");
    // The failed calls left aqua equal to a freshly built preset.
    EXPECT_EQ(aqua, CTGradient::aquaSelectedGradient());

    CTGradient g = CTGradient::rainbowGradient();
    // Only modes 0 to 2 are accepted. After a rejected mode the gradient keeps Chromatic and
    // evaluates exactly as before.
    EXPECT_THROW(g.setBlendingMode(3), ventaro::InvalidArgumentException);
    EXPECT_THROW(g.setBlendingMode(-1), ventaro::InvalidArgumentException);
    EXPECT_EQ(g.blendingMode(), CTGradient::Chromatic);
    expectColour(evaluate(g, 0.25f), evaluate(CTGradient::rainbowGradient(), 0.25f), 0,
                 "still chromatic");
    // A NaN position is refused when a stop is added.
    EXPECT_THROW((void)g.addColorStop(Qt::red, NAN), ventaro::InvalidArgumentException);

    // The internal removals report a missing stop with a NaN position.
    EXPECT_TRUE(std::isnan(g.removeElementAtIndex(2).position));
    EXPECT_TRUE(std::isnan(g.removeElementAtPosition(0.5f).position));
    // The rainbow has two stops. Removing the one at 1.0 returns it, and its blue is 1 at hue
    // 272.4. One stop remains.
    EXPECT_EQ(g.removeElementAtPosition(1.0f).blue, 1.0f);
    EXPECT_EQ(g.colorStopCount(), 1u);
}

// --- archive --------------------------------------------------------------

TEST(CTGradientArchive, RoundTrip)
{
    // The set covers an empty gradient, an empty one with a mode, duplicate positions, twelve
    // stops, and a mode applied twice.
    const CTGradient gradients[] = {CTGradient(),
                                    CTGradient().gradientWithBlendingMode(2),
                                    CTGradient::aquaSelectedGradient(),
                                    CTGradient::rainbowGradient(),
                                    CTGradient::hydrogenSpectrumGradient(),
                                    CTGradient::sourceListSelectedGradient()
                                        .gradientWithBlendingMode(2)
                                        .gradientWithBlendingMode(2)};
    for (const CTGradient& g : gradients) {
        // archivedData() is decoded directly. The second check goes through a keyed archiver
        // written as XML, so both formats must give back an equal gradient.
        EXPECT_EQ(CTGradient::fromArchivedData(g.archivedData()), g);
        ventaro::KeyedArchiver xml;
        g.encodeWithCoder(xml);
        EXPECT_EQ(
            CTGradient::fromArchivedData(xml.encodedData(ventaro::KeyedArchiver::Format::Xml)), g);
    }
}

// A coder without keys is refused both ways: in encoding, with the exact message, and in decoding,
// when the gradient is built from one.
TEST(CTGradientArchive, RefusesCodersWithoutKeys)
{
    ventaro::SequentialCoder plain;
    try {
        CTGradient::aquaNormalGradient().encodeWithCoder(plain);
        FAIL() << "encoded into a coder without keys";
    } catch (const ventaro::InvalidArchiveOperationException& e) {
        EXPECT_STREQ(e.what(), "Only supports NSKeyedArchiver coders");
    }
    // The refusal comes before anything is written to the coder.
    EXPECT_TRUE(plain.values().empty()) << "nothing may be written";

    ventaro::SequentialCoder values({1, 0, 0, 1, 0});
    EXPECT_THROW(CTGradient{values}, ventaro::InvalidArchiveOperationException);
}

namespace {

// An archive written by hand: the values, then the two keyed integers.
std::vector<char> handMade(const std::vector<float>& values, std::int32_t count, std::int32_t mode,
                           bool withCount = true, bool withMode = true)
{
    // The floats go in without keys, five per stop, in element order. The count and mode are
    // keyed, and either can be left out to build a damaged archive.
    ventaro::KeyedArchiver a;
    for (float v : values)
        a.encodeFloat(v);
    if (withCount)
        a.encodeInt32(count, "CTGradientElementCount");
    if (withMode)
        a.encodeInt32(mode, "CTGradientBlendingMode");
    return a.encodedData(ventaro::KeyedArchiver::Format::Xml);
}

} // namespace

TEST(CTGradientArchive, DamagedArchivesYieldNoGradient)
{
    // A count of 0 with no values is valid, and the decoded gradient keeps mode 2.
    const CTGradient decoded = CTGradient::fromArchivedData(handMade({}, 0, 2));
    EXPECT_EQ(decoded.colorStopCount(), 0u);
    EXPECT_EQ(decoded.blendingMode(), 2) << "an empty archive keeps its mode";

    const std::vector<float> oneStop = {1, 0, 0, 1, 0.5f};
    EXPECT_EQ(CTGradient::fromArchivedData(handMade(oneStop, 1, 1)).colorStopCount(), 1u);

    // Halving the binary archive of the twelve-stop gradient breaks it in the middle. Cutting 40
    // bytes from the XML loses its closing tags.
    std::vector<char> truncated = CTGradient::hydrogenSpectrumGradient().archivedData();
    truncated.resize(truncated.size() / 2);
    std::vector<char> xmlTruncated = handMade(oneStop, 1, 1);
    xmlTruncated.resize(xmlTruncated.size() - 40);

    struct Case
    {
        const char* name;
        std::vector<char> data;
    };
    // Each archive must be rejected with InvalidUnarchiveOperationException. The values must be
    // exactly five times the count. The mode must be 0 to 2, a colour must be in range, a position
    // must be a number, and both keys must be present.
    const Case cases[] = {
        {"mode out of range", handMade(oneStop, 1, 3)},
        {"negative mode", handMade(oneStop, 1, -1)},
        {"count larger than the values", handMade(oneStop, 2, 0)},
        {"count smaller than the values", handMade({1, 0, 0, 1, 0, 0, 1, 0, 1, 1}, 1, 0)},
        {"values not a multiple of five", handMade({1, 0, 0, 1}, 1, 0)},
        {"negative count", handMade({}, -1, 0)},
        {"colour out of range", handMade({2, 0, 0, 1, 0.5f}, 1, 0)},
        {"position not a number", handMade({1, 0, 0, 1, NAN}, 1, 0)},
        {"no count", handMade(oneStop, 1, 0, false, true)},
        {"no mode", handMade(oneStop, 1, 0, true, false)},
        {"truncated binary", truncated},
        {"truncated xml", xmlTruncated},
        {"not a property list", {'h', 'e', 'l', 'l', 'o'}},
        {"empty", {}},
    };
    for (const auto& c : cases)
        EXPECT_THROW((void)CTGradient::fromArchivedData(c.data),
                     ventaro::InvalidUnarchiveOperationException)
            << c.name;

    // The message names the rejected mode, here 7.
    try {
        (void)CTGradient::fromArchivedData(handMade(oneStop, 1, 7));
        ADD_FAILURE() << "decoded a gradient with blending mode 7";
    } catch (const ventaro::InvalidUnarchiveOperationException& e) {
        EXPECT_STREQ(e.what(), "-[CTGradient initWithCoder:]: blending mode (7) out of range");
    }
}

// --- drawing --------------------------------------------------------------

namespace {

// The image starts fully transparent, so pixels the fill does not reach read alpha 0. The painter
// is ended before the image is returned.
QImage render(int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    draw(p);
    p.end();
    return image;
}

// Each of the four channels is compared in 0 to 255 units, and the message gives the coordinates.
void expectPixel(const QImage& image, int x, int y, const QColor& expected, int tolerance,
                 const char* what)
{
    const QColor actual = image.pixelColor(x, y);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << what << " at " << x << "," << y;
}

QColor grey(int level)
{
    return QColor(level, level, level);
}

} // namespace

// axialFillAxis gives the start and end points of the colour axis for an angle in degrees. At 180
// the axis runs through the centre row, y 45, from x 110 to x 10.
TEST(CTGradientFill, AxisFollowsTheCornerConstruction)
{
    const QRectF r(10, 20, 100, 50);
    struct Case
    {
        float angle;
        CTGradient::Axis expected;
    };
    const Case cases[] = {
        {0, {10, 20, 110, 20}},   // exactly along the bottom edge
        {90, {10, 20, 10, 70}},   // exactly up the left edge
        {180, {110, 45, 10, 45}}, // right to left through the centre
        {270, {60, 70, 60, 20}},  // top to bottom
    };
    for (const auto& c : cases) {
        const CTGradient::Axis a = CTGradient::axialFillAxis(r, c.angle);
        EXPECT_NEAR(a.startX, c.expected.startX, 1e-4) << c.angle;
        EXPECT_NEAR(a.startY, c.expected.startY, 1e-4) << c.angle;
        EXPECT_NEAR(a.endX, c.expected.endX, 1e-4) << c.angle;
        EXPECT_NEAR(a.endY, c.expected.endY, 1e-4) << c.angle;
    }
    const CTGradient::Axis diagonal = CTGradient::axialFillAxis(QRectF(0, 0, 100, 100), 45);
    EXPECT_NEAR(diagonal.startX, 0, 1e-4);
    EXPECT_NEAR(diagonal.startY, 0, 1e-4);
    EXPECT_NEAR(diagonal.endX, 100, 1e-4);
    EXPECT_NEAR(diagonal.endY, 100, 1e-4);
    // A shallow angle still puts the ends' perpendiculars through opposite corners.
    const CTGradient::Axis shallow = CTGradient::axialFillAxis(r, 30);
    // Each corner is projected onto the axis as a fraction of its length. The far corner (110, 70)
    // must land at 1 and the rectangle's origin at 0, so the ramp spans the rectangle exactly.
    const double dx = shallow.endX - shallow.startX, dy = shallow.endY - shallow.startY;
    const double tCorner =
        ((110 - shallow.startX) * dx + (70 - shallow.startY) * dy) / (dx * dx + dy * dy);
    const double tOrigin =
        ((10 - shallow.startX) * dx + (20 - shallow.startY) * dy) / (dx * dx + dy * dy);
    EXPECT_NEAR(tCorner, 1.0, 1e-5);
    EXPECT_NEAR(tOrigin, 0.0, 1e-5);
}

// The 100-pixel-wide fill puts the double stop at 0.5 between device columns 49 and 50. Both
// images must jump between those two columns, so the 2x transform must not spread the edge over
// more pixels. A tolerance of 3 allows for rounding the float colours.
TEST(CTGradientFill, HardEdgeStaysHard)
{
    const CTGradient aqua = CTGradient::aquaSelectedGradient();
    const QColor below = QColor::fromRgbF(0.42f, 0.68f, 0.90f);
    const QColor above = QColor::fromRgbF(0.64f, 0.80f, 0.94f);
    // Once at one device pixel per unit, once through a 2x transform.
    const QImage plain =
        render(100, 10, [&](QPainter& p) { aqua.fillRect(p, QRectF(0, 0, 100, 10), 0); });
    const QImage scaled = render(100, 10, [&](QPainter& p) {
        p.scale(2, 2);
        aqua.fillRect(p, QRectF(0, 0, 50, 5), 0);
    });
    for (const QImage* image : {&plain, &scaled}) {
        expectPixel(*image, 49, 5, below, 3, "just left of the edge");
        expectPixel(*image, 50, 5, above, 3, "just right of the edge");
        expectPixel(*image, 0, 0, QColor::fromRgbF(0.58f, 0.86f, 0.98f), 3, "start");
        expectPixel(*image, 99, 9, QColor::fromRgbF(0.56f, 0.70f, 0.90f), 3, "end");
    }
}

TEST(CTGradientFill, AnglesAndColourAtPosition)
{
    // Black at 0 to white at 1, linear.
    const CTGradient ramp = CTGradient::gradientWithBeginningColor(Qt::black, Qt::white);
    const QImage up =
        render(10, 100, [&](QPainter& p) { ramp.fillRect(p, QRectF(0, 0, 10, 100), 90); });
    // Pixel centres lie at 0.5 and 99.5 of 100, giving grey levels of about 0.005 × 255 ≈ 1 and
    // 0.995 × 255 ≈ 254. Row 74 is 25.5 up from the bottom, so 0.255 × 255 ≈ 65, within 2 of 64.
    expectPixel(up, 5, 99, grey(1), 2, "90: starts at the bottom");
    expectPixel(up, 5, 0, grey(254), 2, "90: ends at the top");
    expectPixel(up, 5, 74, grey(64), 2, "90: a quarter up");

    const QImage down =
        render(10, 100, [&](QPainter& p) { ramp.fillRect(p, QRectF(0, 0, 10, 100), 270); });
    expectPixel(down, 5, 0, grey(1), 2, "270: starts at the top");
    expectPixel(down, 5, 99, grey(254), 2, "270: ends at the bottom");

    // The swatch runs from the bottom-left corner to the top-right corner. The top-left corner
    // lies on the perpendicular through the centre, so it reads grey 128.
    const QImage swatch =
        render(100, 100, [&](QPainter& p) { ramp.drawSwatchInRect(p, QRectF(0, 0, 100, 100)); });
    expectPixel(swatch, 0, 99, grey(1), 2, "swatch: bottom-left corner");
    expectPixel(swatch, 99, 0, grey(254), 2, "swatch: top-right corner");
    expectPixel(swatch, 0, 0, grey(128), 2, "swatch: the other diagonal is midway");

    // Only the rectangle is painted, with alpha kept.
    const CTGradient faded = ramp.gradientWithAlphaComponent(0.5f);
    // Alpha 0.5 reads as 128 within 1. Columns 5 and 35 lie outside the 20-wide rectangle and must
    // stay transparent.
    const QImage inset =
        render(40, 40, [&](QPainter& p) { faded.fillRect(p, QRectF(10, 10, 20, 20), 0); });
    EXPECT_EQ(inset.pixelColor(5, 20).alpha(), 0);
    EXPECT_EQ(inset.pixelColor(35, 20).alpha(), 0);
    EXPECT_NEAR(inset.pixelColor(20, 20).alpha(), 128, 1);

    // An empty gradient paints exact white, both for an arbitrary axial angle of 33 and for a
    // radial fill.
    const QImage white = render(20, 20, [](QPainter& p) {
        CTGradient().fillRect(p, QRectF(0, 0, 20, 10), 33);
        CTGradient().radialFillRect(p, QRectF(0, 10, 20, 10));
    });
    expectPixel(white, 3, 3, Qt::white, 0, "empty gradient, axial");
    expectPixel(white, 17, 17, Qt::white, 0, "empty gradient, radial");
}

TEST(CTGradientFill, RadialRunsFromTheCentreAndExtends)
{
    // The centre pixel is black. Pixel 150 lies 50.5 / 100.5 ≈ 0.5 out, so about grey 128. Pixel
    // 200 is at 100 / 100.5 ≈ 0.995, so about 254. The corner lies beyond the radius and gets
    // exact white.
    const CTGradient ramp = CTGradient::gradientWithBeginningColor(Qt::black, Qt::white);
    // 201 wide, 101 high: the radius follows the wider side, 100.5.
    const QImage image =
        render(201, 101, [&](QPainter& p) { ramp.radialFillRect(p, QRectF(0, 0, 201, 101)); });
    expectPixel(image, 100, 50, grey(0), 1, "inside the inner circle");
    expectPixel(image, 150, 50, grey(127), 3, "halfway out");
    expectPixel(image, 200, 50, grey(254), 2, "at the outer circle");
    expectPixel(image, 0, 0, grey(255), 0, "extended past the outer circle");
}
