// SPDX-License-Identifier: GPL-3.0-or-later
// A notice along the foot of the main window, such as "no system tray".
#pragma once

class QMainWindow;
class QWidget;

namespace ventaro {

// Shows `notice` in a bar along the bottom of `window`, clear of the window's
// edges. The window grows by the bar's height, so that what it shows keeps its
// size; once `notice` is deleted the bar goes and the window gives that height
// back.
void showInfoBar(QMainWindow* window, QWidget* notice);

} // namespace ventaro
