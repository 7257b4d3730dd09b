// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetFactory.h"

#include "PolishedWindow.h"
#include "RoundedBox.h"
#include "SmoothAquaView.h"

namespace ventaro {

// Both spellings lead to one widget: "ventaro::RoundedBox" loses its first nine characters, the
// length of "ventaro::", and then matches "RoundedBox" just as the plain name does.
QWidget* createDrawingWidget(const QString& className, QWidget* parent)
{
    QString name = className;
    if (name.startsWith(QLatin1String("ventaro::")))
        name = name.mid(9);
    if (name == QLatin1String("RoundedBox"))
        return new RoundedBox(parent);
    if (name == QLatin1String("SmoothAquaView"))
        return new SmoothAquaView(parent);
    if (name == QLatin1String("PolishedWindow"))
        return new PolishedWindow(parent);
    // Any other name, including one in another namespace, gives no widget, so the caller can fall
    // back to its own creation.
    return nullptr;
}

QStringList drawingWidgetClassNames()
{
    // Only the plain names are listed: each one is accepted by createDrawingWidget as it stands.
    return {QStringLiteral("RoundedBox"), QStringLiteral("SmoothAquaView"),
            QStringLiteral("PolishedWindow")};
}

} // namespace ventaro
