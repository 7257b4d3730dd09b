// SPDX-License-Identifier: GPL-3.0-or-later
// The keyring's password that sudo refused, so that it is not tried again
// while the keyring still holds it: every try is a failed login in the
// system's authentication log, and enough of them lock the account where
// pam_faillock is on. Known only by a digest salted for this process, never
// kept itself.
#pragma once

#include <QByteArray>
#include <QString>

namespace ventaro {

class RefusedPassword
{
public:
    RefusedPassword();

    // `password` of `account` was refused. True when it was not the one
    // refused before: the first refusal of each password is worth saying.
    bool remember(const QString& account, const QByteArray& password);
    // Whether `password` of `account` is the one refused.
    bool isRefused(const QString& account, const QByteArray& password) const;

private:
    QByteArray digest(const QString& account, const QByteArray& password) const;

    QByteArray m_salt;
    QByteArray m_refused; // empty: none refused
};

} // namespace ventaro
