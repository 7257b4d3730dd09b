// The logging category of sleep and wake and of the power sources:
// QT_LOGGING_RULES="ventaro.power.debug=true" traces the inhibitor and every re-read.
#pragma once

#include <QLoggingCategory>

namespace ventaro {

Q_DECLARE_LOGGING_CATEGORY(lcPower)

} // namespace ventaro
