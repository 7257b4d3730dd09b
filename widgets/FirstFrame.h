// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a task once a top-level window has been drawn for the first time: the
// part of a start a user does not see yet (tray icons, questions to desktop
// services) waits until the window is on screen, rather than holding it back.
//
// A window the window system does not show at once (another workspace, started
// minimised) holds the task back for `latestMs` at most. The task runs once,
// from the event loop, and not at all when `context` is gone by then.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace ventaro {

void afterFirstFrame(QWidget* window, QObject* context, int latestMs, std::function<void()> task);

} // namespace ventaro
