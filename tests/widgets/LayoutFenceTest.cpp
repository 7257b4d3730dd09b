// SPDX-License-Identifier: GPL-3.0-or-later
// A reading in a window's layout behind a fence: which of its changes ask for a
// layout of the window.
#include "LayoutFence.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

using ventaro::LayoutFence;

namespace {

// Counts the layout requests that reach the widgets it watches.
class LayoutRequests : public QObject
{
public:
    int count = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

// Runs the posted events, and those they post: each layout asks its parent's
// in a round of its own.
void settle()
{
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents();
}

// A window with a box whose grid holds a caption and a fenced reading, laid
// out and on screen.
struct FencedWindow
{
    QWidget window;
    QWidget* box = new QWidget;
    QLabel* caption = new QLabel(QStringLiteral("Current speed:"));
    QLabel* reading = new QLabel(QStringLiteral("2000 rpm"));
    LayoutFence* fence = nullptr;

    FencedWindow()
    {
        (new QVBoxLayout(&window))->addWidget(box);
        auto* grid = new QGridLayout(box);
        grid->addWidget(caption, 0, 0);
        grid->addWidget(reading, 0, 1, Qt::AlignRight);
        fence = LayoutFence::around(reading);
        window.show();
        settle();
    }
};

} // namespace

TEST(LayoutFence, ATextOfTheSameSizeAsksForNoLayoutALongerOneGetsRoom)
{
    FencedWindow w;
    ASSERT_NE(w.fence, nullptr);
    EXPECT_EQ(w.reading->parentWidget(), w.fence);
    const QLayoutItem* cell = static_cast<QGridLayout*>(w.box->layout())->itemAtPosition(0, 1);
    EXPECT_EQ(cell->widget(), w.fence);
    EXPECT_EQ(cell->alignment(), Qt::AlignRight);
    EXPECT_TRUE(w.reading->isVisible());
    EXPECT_EQ(w.reading->geometry(), w.fence->rect());

    LayoutRequests requests;
    for (QWidget* watched : {&w.window, w.box})
        watched->installEventFilter(&requests);
    w.reading->setText(QStringLiteral("0200 rpm")); // the same characters
    settle();
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(w.reading->text(), QStringLiteral("0200 rpm"));

    // The control: a label outside a fence asks, whatever its new text.
    w.caption->setText(QStringLiteral("Speed current:"));
    settle();
    EXPECT_GT(requests.count, 0);

    requests.count = 0;
    const int narrow = w.fence->width();
    w.reading->setText(QStringLiteral("2000 rpm, and more to say"));
    settle();
    EXPECT_GT(requests.count, 0);
    EXPECT_GT(w.fence->width(), narrow);
    EXPECT_EQ(w.reading->geometry(), w.fence->rect());

    QLabel loose(QStringLiteral("in no layout"));
    EXPECT_EQ(LayoutFence::around(&loose), nullptr);
}

TEST(LayoutFence, FollowsTheHeldWidgetHiddenShownAndChangedOffScreen)
{
    FencedWindow w;
    w.reading->hide();
    settle();
    EXPECT_TRUE(w.fence->isHidden());
    w.reading->show();
    settle();
    EXPECT_TRUE(w.fence->isVisible());

    w.window.hide();
    w.reading->setText(QStringLiteral("a reading much longer than before"));
    w.window.show();
    settle();
    EXPECT_GE(w.fence->width(), w.reading->sizeHint().width());
    EXPECT_EQ(w.reading->geometry(), w.fence->rect());
}

TEST(LayoutFence, ALabelGetsRoomForWhatWidensItWithItsTextTheSameWidth)
{
    // Changes that widen the label, made after a new text of the same advance
    // (which asks for no layout).
    const std::pair<const char*, std::function<void(QLabel*)>> changes[] = {
        {"margin", [](QLabel* l) { l->setMargin(20); }},
        {"indent", [](QLabel* l) { l->setIndent(40); }},
        {"contents margins", [](QLabel* l) { l->setContentsMargins(30, 0, 30, 0); }},
        {"font",
         [](QLabel* l) {
             QFont font = l->font();
             font.setPointSizeF(font.pointSizeF() * 2);
             l->setFont(font);
         }},
    };
    for (const auto& [what, change] : changes) {
        FencedWindow w;
        const QSize before = w.fence->size();
        w.reading->setText(QStringLiteral("0200 rpm")); // the same advance: no layout
        settle();
        change(w.reading);
        settle();
        EXPECT_TRUE(w.fence->width() > before.width() || w.fence->height() > before.height())
            << what;
        EXPECT_EQ(w.reading->geometry(), w.fence->rect()) << what;
    }
}
