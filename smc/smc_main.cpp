// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmcTool.h"

int main(int argc, char* argv[])
{
    // The tool's status becomes the exit status: 0, or 1 for refused options or usage.
    return ventaro::smc::smcToolMain(argc, argv);
}
