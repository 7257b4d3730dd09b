// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationStyle.h"

#include <QGuiApplication>
#include <QStyleOption>

#include "PngImages.h"

namespace ventaro {

namespace {

// Builds an icon from Qt's own common-style images, whose file names end in a size: the %1 of the
// pattern stands for each value of `sides`, so "toolbar-ext-v" with {5, 10, 20} names three files.
QIcon arrowIcon(const char* name, std::initializer_list<int> sides)
{
    return pngIcon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/") +
                       QLatin1String(name) + QStringLiteral("-%1.png"),
                   sides);
}

} // namespace

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                     const QWidget* widget) const
{
    QIcon icon;
    // The option's direction wins over the application's, so a right-to-left widget in a
    // left-to-right application still gets the mirrored horizontal arrow.
    const bool rtl =
        (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        icon = arrowIcon(rtl ? "toolbar-ext-h-rtl" : "toolbar-ext-h", {8, 16, 32});
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        icon = arrowIcon("toolbar-ext-v", {5, 10, 20});
    // Anything else, or images this Qt does not hold: the style's own.
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}

} // namespace ventaro
