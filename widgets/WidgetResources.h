// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets' images live in a resource file compiled into this static
// library; the linker drops it unless someone registers it. The widgets do so
// themselves; an application that loads the images by path before creating
// any widget calls this first. Safe to call any number of times.
#pragma once

namespace ventaro {

void initWidgetResources();

} // namespace ventaro
