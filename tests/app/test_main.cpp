// SPDX-License-Identifier: GPL-3.0-or-later
// GUI tests run on the offscreen platform, also when CTest lists them.
#include <QApplication>

#include <gtest/gtest.h>

#include "WidgetResources.h"

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ventaro::initWidgetResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
