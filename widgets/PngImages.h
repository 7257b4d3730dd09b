// SPDX-License-Identifier: GPL-3.0-or-later
// Reading our own images, which are all PNG files.
//
// Given a file name and nothing else, Qt asks every image-format plugin
// whether it reads the file before it turns to its own PNG reader, and so
// loads them all (SVG, GIF, ICO, JPEG and their libraries) at the first image
// of every start. These read PNG directly.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <initializer_list>

namespace ventaro {

// A null image when the file is missing or is not a PNG.
QImage readPng(const QString& path);

// An icon of `path` and, for high-density screens, of its "@2x" companion
// when there is one ("pref.png" and "pref@2x.png"). A null icon when `path`
// cannot be read.
QIcon pngIcon(const QString& path);

// An icon of the images `pattern` names with "%1" as each of `sides`
// ("ventaro-%1.png"); sides without an image are left out.
QIcon pngIcon(const QString& pattern, std::initializer_list<int> sides);

} // namespace ventaro
