// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the application icon (an SVG file) into the PNG images the bundle
// carries: the window icon at the sizes window managers ask for and the About
// panel's icon at 1x and 2x. Drawn once at build time, so the application
// never loads the SVG libraries.
//
//   render-icon ICON.svg OUTPUT_DIR
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render-icon ICON.svg OUTPUT_DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    const std::pair<int, const char*> images[] = {
        {16, "ventaro-16.png"}, {32, "ventaro-32.png"},     {64, "ventaro-64.png"},
        {96, "ventaro-96.png"}, {192, "ventaro-96@2x.png"},
    };
    for (const auto& [side, name] : images) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString path = output + QLatin1Char('/') + QLatin1String(name);
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
