// SPDX-License-Identifier: GPL-3.0-or-later
// The tray hosts on the desktop, and which protocol the status items speak.
//
// A desktop's panel hosts status items in one of two ways: as StatusNotifier
// items on the session bus (a watcher with a host registered), or as XEmbed
// windows docked in the X tray's manager window. Panels come and go on their
// own clock: a panel started after Ventaro, or restarted, must still get the
// items, in its own protocol. changed() is emitted whenever the answer of
// protocol() changes, and when another XEmbed tray takes the place of one
// (its items must dock again) or the tray's colours change; nothing is polled.
#pragma once

#include <QColor>
#include <QObject>

#include <memory>

namespace ventaro {

class TrayHosts : public QObject
{
    Q_OBJECT

public:
    enum class Protocol {
        None,
        // Preferred where both are there: the host draws its own menus and
        // tool tips, and lists the items by name.
        StatusNotifier,
        XEmbed,
    };

    using QObject::QObject;
    ~TrayHosts() override = default;

    virtual Protocol protocol() const = 0;
    // The colour the panel draws its own text and symbolic icons in, where
    // the tray says (an XEmbed tray may); invalid where it does not.
    virtual QColor textColor() const { return {}; }

signals:
    void changed();
};

// The hosts of this desktop: the StatusNotifier watcher on the session bus and,
// on X11, the owner of the tray selection of the default screen.
std::unique_ptr<TrayHosts> createTrayHosts(QObject* parent = nullptr);

} // namespace ventaro
