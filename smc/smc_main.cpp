#include "SmcTool.h"

int main(int argc, char* argv[])
{
    return ventaro::smc::smcToolMain(argc, argv);
}
