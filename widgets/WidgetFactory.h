// SPDX-License-Identifier: GPL-3.0-or-later
// Creates the drawing widgets by class name, for user-interface files loaded
// at run time (a QUiLoader subclass asks here before its own createWidget).
// Both the plain and the namespaced names are understood ("RoundedBox",
// "ventaro::RoundedBox").
#pragma once

#include <QStringList>

class QWidget;

namespace ventaro {

// A new widget of that class, parented to parent, or nullptr for a class
// that is not one of ours.
QWidget* createDrawingWidget(const QString& className, QWidget* parent);
QStringList drawingWidgetClassNames();

} // namespace ventaro
