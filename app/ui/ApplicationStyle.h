// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style: the desktop's own, except for the arrow icons that
// a menu bar and a toolbar ask for as they are built, which are read here as
// the PNG images they are. Asked of the style, the first of them makes Qt ask
// every image-format plugin whether it reads PNG, and so load them all (and
// the SVG library) at every start, before the main window is shown.
#pragma once

#include <QProxyStyle>

namespace ventaro {

class ApplicationStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // `key`: the style's name, as QStyleFactory knows it (the one chosen for
    // the application, by the desktop, QT_STYLE_OVERRIDE or -style).
    explicit ApplicationStyle(const QString& key) : QProxyStyle(key) {}

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace ventaro
