// SPDX-License-Identifier: GPL-3.0-or-later
// The rest of a start waits for the window's first frame, and only for it.
#include "FirstFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

using ventaro::afterFirstFrame;

namespace {

class CountedPaints : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Runs the event loop until `done` or for `ms` at most.
template <typename Done> void runEventsUntil(Done done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(FirstFrame, TheTaskRunsOnceTheWindowHasBeenPainted)
{
    CountedPaints window;
    QObject context;
    window.resize(200, 100);
    window.show();
    int runs = 0;
    int paintsBefore = -1;
    // A wait no test run reaches: only the window's exposure can start the task.
    afterFirstFrame(&window, &context, 24 * 3600 * 1000, [&] {
        ++runs;
        paintsBefore = window.paints;
    });
    EXPECT_EQ(runs, 0) << "not before the event loop has drawn the window";
    runEventsUntil([&] { return runs > 0; });
    ASSERT_EQ(runs, 1);
    EXPECT_GT(paintsBefore, 0);
    runEventsUntil([] { return false; }, 100);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, AWindowNotShownOrAContextGoneDoesNotHoldTheTaskForever)
{
    QWidget hidden;
    QObject context;
    bool ran = false;
    afterFirstFrame(&hidden, &context, 24 * 3600 * 1000, [&] { ran = true; });
    runEventsUntil([&] { return ran; });
    EXPECT_TRUE(ran) << "a window that is not shown is not waited for";

    CountedPaints window;
    window.show();
    auto gone = std::make_unique<QObject>();
    bool ranAfterContext = false;
    afterFirstFrame(&window, gone.get(), 0, [&] { ranAfterContext = true; });
    gone.reset();
    runEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(ranAfterContext);
}
