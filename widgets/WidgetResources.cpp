// SPDX-License-Identifier: GPL-3.0-or-later
#include "WidgetResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares a function in the global namespace: it must be
// used outside any namespace.
static void registerWidgetImages()
{
    Q_INIT_RESOURCE(widgets);
}

namespace ventaro {

void initWidgetResources()
{
    static std::once_flag once;
    std::call_once(once, registerWidgetImages);
}

} // namespace ventaro
