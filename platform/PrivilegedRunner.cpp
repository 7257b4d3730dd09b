// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivilegedRunner.h"

namespace ventaro {

const char* validationName(PrivilegedRunner::Validation validation)
{
    // Each name is a string literal, so the pointer stays valid for the program's life.
    switch (validation) {
    case PrivilegedRunner::Validation::Ok:
        return "Ok";
    case PrivilegedRunner::Validation::WrongAccount:
        return "WrongAccount";
    case PrivilegedRunner::Validation::WrongPassword:
        return "WrongPassword";
    case PrivilegedRunner::Validation::NotPermitted:
        return "NotPermitted";
    case PrivilegedRunner::Validation::NoSudo:
        return "NoSudo";
    case PrivilegedRunner::Validation::Failed:
        return "Failed";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Validation.
    return "?";
}

PrivilegedRunner::RunResult PrivilegedRunner::runNow(const QString&, const QStringList&,
                                                     const QByteArray&, QDeadlineTimer)
{
    // RunResult's defaults give started false, exitStatus -1 and authorizationRefused false; the
    // arguments and deadline go unused.
    RunResult result;
    result.errorLine = QStringLiteral("this runner cannot wait for a program");
    return result;
}

} // namespace ventaro
