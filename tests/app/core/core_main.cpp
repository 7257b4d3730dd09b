// SPDX-License-Identifier: GPL-3.0-or-later
// The control core's tests: no display and no widgets, only an event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
