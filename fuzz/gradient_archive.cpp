// SPDX-License-Identifier: GPL-3.0-or-later
// The gradient archive decoder (keyed unarchiver and CTGradient's decoding), fed
// arbitrary archive bytes. A damaged archive must raise
// InvalidUnarchiveOperationException and nothing else; a decoded gradient must
// evaluate, and archive and decode to itself.
#include "CTGradient.h"
#include "WidgetErrors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<char> bytes(reinterpret_cast<const char*>(data),
                                  reinterpret_cast<const char*>(data) + size);
    ventaro::CTGradient gradient;
    try {
        gradient = ventaro::CTGradient::fromArchivedData(bytes);
    } catch (const ventaro::InvalidUnarchiveOperationException&) {
        return 0;
    }
    float rgba[4];
    for (float position : {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f})
        gradient.evaluate(position, rgba);
    if (!(ventaro::CTGradient::fromArchivedData(gradient.archivedData()) == gradient))
        std::abort();
    return 0;
}
