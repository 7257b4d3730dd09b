// SPDX-License-Identifier: GPL-3.0-or-later
#include "PngImages.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace ventaro {

QImage readPng(const QString& path)
{
    QImageReader reader(path, "png");
    // Automatic detection is off, so only the PNG handler named above reads the file; a file of
    // any other kind comes back as a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon pngIcon(const QString& path)
{
    const QImage image = readPng(path);
    if (image.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    QString twin = path;
    if (twin.endsWith(QLatin1String(".png"))) {
        twin.insert(twin.size() - 4, QLatin1String("@2x"));
        QImage sharp = readPng(twin);
        if (!sharp.isNull()) {
            // Two device pixels per unit, so the icon takes this image as the same size at double
            // density.
            sharp.setDevicePixelRatio(2.0);
            icon.addPixmap(QPixmap::fromImage(sharp));
        }
    }
    return icon;
}

QIcon pngIcon(const QString& pattern, std::initializer_list<int> sides)
{
    QIcon icon;
    for (const int side : sides) {
        const QImage image = readPng(pattern.arg(side));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace ventaro
