// SPDX-License-Identifier: GPL-3.0-or-later
#include "UiLoader.h"

#include "PolishedWindow.h"
#include "RoundedBox.h"
#include "SmoothAquaView.h"

namespace ventaro {

UiLoader::UiLoader(QObject* parent) : QUiLoader(parent) {}

// The application's three widget classes are built here. Any other class name goes to QUiLoader
// unchanged.
QWidget* UiLoader::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    QWidget* widget = nullptr;
    if (className == QLatin1String("RoundedBox"))
        widget = new RoundedBox(parent);
    else if (className == QLatin1String("PolishedWindow"))
        widget = new PolishedWindow(parent);
    else if (className == QLatin1String("SmoothAquaView"))
        widget = new SmoothAquaView(parent);
    else
        return QUiLoader::createWidget(className, parent, name);
    // The base loader is bypassed for these classes, so the form's object name is set here and
    // lookups by that name still find the widget.
    widget->setObjectName(name);
    return widget;
}

} // namespace ventaro
