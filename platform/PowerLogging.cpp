/*
 * Defines lcPower; info messages and above show by default, debug does not.
 */
#include "PowerLogging.h"

namespace ventaro {

Q_LOGGING_CATEGORY(lcPower, "ventaro.power", QtInfoMsg)

} // namespace ventaro
