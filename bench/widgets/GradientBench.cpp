// SPDX-License-Identifier: GPL-3.0-or-later
// Gradient evaluation and fills: the evaluation runs once per sample of a
// shading, the fills once per draw of a gradient background.
#include "CTGradient.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using ventaro::CTGradient;

namespace {

// Index 0 is aqua and 1 is rainbow. Any other index, 2 included, gives the hydrogen preset.
CTGradient presetFor(int index)
{
    switch (index) {
    case 0:
        return CTGradient::aquaSelectedGradient();
    case 1:
        return CTGradient::rainbowGradient();
    default:
        return CTGradient::hydrogenSpectrumGradient();
    }
}

void BM_Evaluate(benchmark::State& state)
{
    const CTGradient gradient = presetFor(static_cast<int>(state.range(0)));
    float rgba[4];
    float p = 0.0f;
    for (auto _ : state) {
        gradient.evaluate(p, rgba);
        benchmark::DoNotOptimize(rgba);
        // The step is 1/1024, a power of two, so p lands exactly on 1.0. Because only p > 1 wraps,
        // 1.0 is evaluated too, and each cycle covers 1025 samples from 0 to 1 inclusive.
        p += 0.0009765625f;
        if (p > 1.0f)
            p = 0.0f;
    }
    state.SetLabel(state.range(0) == 0   ? "aqua, linear"
                   : state.range(0) == 1 ? "rainbow, chromatic"
                                         : "hydrogen, 12 stops");
}
BENCHMARK(BM_Evaluate)->Arg(0)->Arg(1)->Arg(2);

void BM_FillAxial(benchmark::State& state)
{
    const CTGradient gradient = presetFor(static_cast<int>(state.range(0)));
    // The second argument is the angle handed to fillRect: 90, 30 and 0 for the three registered
    // cases.
    const float angle = static_cast<float>(state.range(1));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter is opened and ended inside the loop, so each iteration includes its setup
        // and its flush into the image.
        QPainter painter(&image);
        gradient.fillRect(painter, QRectF(0, 0, 1000, 1000), angle);
        painter.end();
        benchmark::ClobberMemory();
    }
    // Items count pixels: 1000 × 1000 = 1,000,000 per fill.
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_FillAxial)->Args({0, 90})->Args({1, 30})->Args({2, 0})->Unit(benchmark::kMillisecond);

void BM_FillRadial(benchmark::State& state)
{
    const CTGradient gradient = presetFor(static_cast<int>(state.range(0)));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        gradient.radialFillRect(painter, QRectF(0, 0, 1000, 1000));
        painter.end();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_FillRadial)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
