// SPDX-License-Identifier: GPL-3.0-or-later
// TrayHosts for tests: the test says which host the desktop has.
#pragma once

#include "TrayHosts.h"

namespace ventaro {

class FakeTrayHosts : public TrayHosts
{
public:
    using TrayHosts::TrayHosts;

    Protocol protocol() const override { return m_protocol; }
    QColor textColor() const override { return m_textColor; }

    void setProtocol(Protocol protocol)
    {
        if (protocol == m_protocol)
            return;
        m_protocol = protocol;
        emit changed();
    }

    void setTextColor(const QColor& color)
    {
        m_textColor = color;
        emit changed();
    }

private:
    Protocol m_protocol = Protocol::None;
    QColor m_textColor;
};

} // namespace ventaro
