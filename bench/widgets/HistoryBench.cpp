// SPDX-License-Identifier: GPL-3.0-or-later
// The history's costs on the monitor's path: one append per pass, and one
// repaint of a visible graph per pass, over ten minutes and over the hour.
#include "History.h"
#include "HistoryView.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>

using ventaro::History;
using ventaro::HistorySample;
using ventaro::HistoryView;

namespace {

// Makes pass n five seconds after pass n−1. The load follows sin(n/40) between 0 and 1, repeating
// about every 251 passes. At n = 0 the load is 0.5, giving 55 °C, fans at 3500 and 3350 rpm, and a
// target of 3550.
HistorySample pass(int n)
{
    HistorySample s;
    s.msecsSinceEpoch = 1'700'000'000'000 + std::int64_t(n) * 5000;
    const double load = 0.5 + 0.5 * std::sin(n / 40.0);
    s.cpuCelsius = static_cast<float>(40 + 30 * load);
    s.fanCount = 2;
    s.fanRpm[0] = static_cast<int>(2000 + 3000 * load);
    s.fanRpm[1] = static_cast<int>(1900 + 2900 * load);
    s.targetRpm = static_cast<int>(1800 + 3500 * load);
    s.minimumRpm = s.fanRpm[0];
    return s;
}

void BM_Append(benchmark::State& state)
{
    History history;
    int n = 0;
    for (auto _ : state) {
        history.append(pass(n++));
        benchmark::DoNotOptimize(history.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append);

void BM_Draw(benchmark::State& state)
{
    History history;
    // 720 passes five seconds apart fill one hour. Argument 0 draws the last ten minutes (120
    // passes), and any non-zero argument draws the whole hour.
    for (int n = 0; n < 720; ++n)
        history.append(pass(n));
    HistoryView view;
    view.setHistory(&history);
    view.setShowsWholeHour(state.range(0) != 0);
    view.setWarningTemperature(80.0);
    view.setAutomaticBand(std::make_pair(35.0, 70.0));
    view.resize(640, 360);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Renders the view into an offscreen image, so nothing is shown and a display is not
        // needed.
        view.render(&image);
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) != 0 ? "whole hour, 720 passes" : "ten minutes, 120 passes");
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
