// SPDX-License-Identifier: GPL-3.0-or-later
// widget-gallery [--flat] [--dark] [--history] [--screenshot FILE]
//
// Shows the drawing widgets together; with --history, the history graph over
// an hour of made-up passes and the tray icons on light and dark panels. With --screenshot it saves
// the window to FILE once it has been drawn, then quits.
#include "CTGradient.h"
#include "History.h"
#include "HistoryView.h"
#include "PolishedWindow.h"
#include "RoundedBox.h"
#include "SmoothAquaView.h"
#include "StatusIconPainter.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using ventaro::CTGradient;

namespace {

// One row of the gradient table: the label drawn at its left and the factory that builds the
// gradient for it.
struct Preset
{
    const char* name;
    CTGradient (*make)();
};

const std::vector<Preset>& presets()
{
    // Built once, on the first call, and shared by every later call; the order here is the order
    // of the rows, and the count sets the table's minimum height.
    static const std::vector<Preset> list = {
        {"aquaSelected", &CTGradient::aquaSelectedGradient},
        {"aquaNormal", &CTGradient::aquaNormalGradient},
        {"aquaPressed", &CTGradient::aquaPressedGradient},
        {"unifiedSelected", &CTGradient::unifiedSelectedGradient},
        {"unifiedNormal", &CTGradient::unifiedNormalGradient},
        {"unifiedPressed", &CTGradient::unifiedPressedGradient},
        {"unifiedDark", &CTGradient::unifiedDarkGradient},
        {"sourceListSelected", &CTGradient::sourceListSelectedGradient},
        {"sourceListUnselected", &CTGradient::sourceListUnselectedGradient},
        {"rainbow", &CTGradient::rainbowGradient},
        {"hydrogenSpectrum", &CTGradient::hydrogenSpectrumGradient},
    };
    return list;
}

// One row per preset: the gradient left to right in each blending mode, then
// a radial fill and a swatch in the preset's own mode.
class GradientTable : public QWidget
{
public:
    explicit GradientTable(QWidget* parent = nullptr) : QWidget(parent)
    {
        // With eleven presets the minimum is 150 + 3 × 208 + 2 × 42 = 858 pixels wide and 24 + 11
        // × 42 = 486 pixels high, so no row or column is cut off.
        setMinimumSize(kLabel + 3 * (kBar + kGap) + 2 * (kRow + kGap),
                       kHeader + static_cast<int>(presets().size()) * (kRow + kGap));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::WindowText));
        // The header at index m labels the column filled by gradientWithBlendingMode(m) below, so
        // the two orders must stay the same.
        const char* headers[] = {"linear", "chromatic", "inverse chromatic"};
        for (int m = 0; m < 3; ++m)
            p.drawText(QRect(kLabel + m * (kBar + kGap), 0, kBar, kHeader), Qt::AlignCenter,
                       QString::fromLatin1(headers[m]));
        // Where the radial fill and swatch columns begin, after three bar columns: 150 + 3 × 208 =
        // 774.
        const int extra = kLabel + 3 * (kBar + kGap);
        p.drawText(QRect(extra, 0, 2 * (kRow + kGap), kHeader), Qt::AlignCenter,
                   QStringLiteral("radial, swatch"));

        int y = kHeader;
        for (const Preset& preset : presets()) {
            // Every paint builds each preset's gradient anew from its factory; nothing is kept
            // between paints.
            const CTGradient g = preset.make();
            p.drawText(QRect(0, y, kLabel - 8, kRow), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromLatin1(preset.name));
            for (int m = 0; m < 3; ++m) {
                const QRectF bar(kLabel + m * (kBar + kGap), y, kBar, kRow);
                g.gradientWithBlendingMode(m).fillRect(p, bar, 0.0f);
            }
            // The radial fill and the swatch both sit in squares of the row's height, one gap
            // apart.
            g.radialFillRect(p, QRectF(extra, y, kRow, kRow));
            g.drawSwatchInRect(p, QRectF(extra + kRow + kGap, y, kRow, kRow));
            // Each row steps down 34 + 8 = 42 pixels, the same step used for the minimum height.
            y += kRow + kGap;
        }
    }

private:
    static constexpr int kLabel = 150;
    static constexpr int kBar = 200;
    static constexpr int kRow = 34;
    static constexpr int kGap = 8;
    static constexpr int kHeader = 24;
};

ventaro::RoundedBox* box(const QString& title,
                         const std::function<void(ventaro::RoundedBox*)>& setUp)
{
    auto* b = new ventaro::RoundedBox(title);
    // setUp runs on the new box before its size and layout are set, so each caller only changes
    // the look it wants to show.
    setUp(b);
    b->setMinimumSize(240, 82);
    // The layout and its label become the box's children; the box itself has no parent until a
    // layout takes it.
    auto* layout = new QVBoxLayout(b);
    layout->setContentsMargins(12, 26, 12, 8);
    auto* label = new QLabel(QStringLiteral("Fan 1: 2000 rpm"));
    layout->addWidget(label);
    return b;
}

void useDarkPalette()
{
    // The Fusion style is chosen together with the palette, so the native style does not override
    // the colours set here.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2d, 0x30));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Base, QColor(0x1f, 0x20, 0x22));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x35, 0x37, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xd8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(dark);
}

// An hour of passes: a load that comes and goes, the fans following it, a
// few failed reads and a short sleep.
void fillHistory(ventaro::History& history)
{
    // Samples are 5000 ms apart, ending at this moment: n = 719 falls on end, and n = 0 falls 719
    // × 5 s = 3595 s earlier.
    const std::int64_t end = QDateTime::currentMSecsSinceEpoch();
    for (int n = 0; n < 720; ++n) {
        // Thirty samples are skipped, a 150-second gap in the record.
        if (n >= 400 && n < 430)
            continue; // asleep
        ventaro::HistorySample s;
        s.msecsSinceEpoch = end - (719 - n) * 5000;
        // The product of the two sines lies between −1 and 1, so load stays between 0 and 1. That
        // puts the temperature between 42 and 72 °C and the first fan between 2000 and 5000 rpm.
        const double load = 0.5 + 0.5 * std::sin(n / 40.0) * std::sin(n / 13.0);
        // When n % 97 == 5 (n = 5, 102, 199, …), no temperature is set and the sample keeps its
        // default, which stands for a failed read.
        if (n % 97 != 5)
            s.cpuCelsius = static_cast<float>(42 + 30 * load);
        s.fanCount = 2;
        s.fanRpm[0] = static_cast<int>(2000 + 3000 * load);
        // The second fan's reading is likewise left at its default when n % 131 == 7 (n = 7, 138,
        // …).
        if (n % 131 != 7)
            s.fanRpm[1] = static_cast<int>(1900 + 2800 * load);
        // Only the last 119 samples (n = 601 to 719) carry a target and a minimum speed.
        if (n > 600) {
            s.targetRpm = static_cast<int>(1800 + 3600 * load);
            s.minimumRpm = static_cast<int>(2000 + 2900 * load);
        }
        history.append(s);
    }
}

// The tray icons at every panel size on a panel of the given colours, shown
// pixel for pixel, so the 2x row appears twice as large.
QWidget* trayStrip(const QColor& panel, const QColor& text, qreal dpr)
{
    auto* strip = new QWidget;
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, panel);
    strip->setPalette(pal);
    auto* row = new QHBoxLayout(strip);
    // The painter is made with the strip's text colour. An invalid colour gives light text with a
    // dark outline.
    const ventaro::StatusIconPainter painter(text);
    const QIcon app(QStringLiteral(VENTARO_IMAGES_DIR "/icon16.png"));
    for (const int height : ventaro::StatusIconPainter::kPanelHeights) {
        {
            // Each panel height gets five images: the manual badge, the automatic badge, a
            // reading, a temperature and two fans' speeds.
            const QPixmap pixmaps[] = {
                painter.modePixmap(app, {QStringLiteral("M"), false}, height, dpr),
                painter.modePixmap(app, {QStringLiteral("A"), true}, height, dpr),
                painter.numberPixmap(QStringLiteral("2163"), height, dpr),
                painter.numberPixmap(QStringLiteral("47°"), height, dpr),
                painter.linesPixmap({QStringLiteral("2000"), QStringLiteral("5150")}, height, dpr),
            };
            for (const QPixmap& pixmap : pixmaps) {
                auto* label = new QLabel;
                QPixmap shown = pixmap;
                // Resetting the ratio makes the label show one screen pixel per image pixel.
                // Without it a 2x image would show at its logical size, the same size as the 1x
                // row.
                shown.setDevicePixelRatio(1.0);
                label->setPixmap(shown);
                row->addWidget(label);
            }
            row->addSpacing(10);
        }
    }
    row->addStretch();
    return strip;
}

QWidget* historyPage(ventaro::History& history)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* view = new ventaro::HistoryView;
    // The view receives the address of the history filled in main, not a copy.
    view->setHistory(&history);
    view->setWarningTemperature(80.0);
    view->setAutomaticBand(std::make_pair(35.0, 70.0));
    auto* hour = new QPushButton(QStringLiteral("Whole hour"));
    hour->setCheckable(true);
    // The checkable button switches the view between showing the whole hour and not.
    QObject::connect(hour, &QPushButton::toggled, view, &ventaro::HistoryView::setShowsWholeHour);
    layout->addWidget(view, 1);
    layout->addWidget(hour, 0, Qt::AlignLeft);
    // This gives six strips: for each ratio, a light panel, a dark panel and a coloured panel
    // whose text colour is unknown.
    for (const qreal dpr : ventaro::StatusIconPainter::kDevicePixelRatios) {
        layout->addWidget(trayStrip(QColor(0xee, 0xee, 0xee), QColor(0x20, 0x20, 0x20), dpr));
        layout->addWidget(trayStrip(QColor(0x23, 0x25, 0x28), QColor(0xf0, 0xf0, 0xf0), dpr));
        layout->addWidget(trayStrip(QColor(0x3a, 0x6e, 0xa5), QColor(), dpr));
    }
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("widget-gallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption flatOption(QStringLiteral("flat"),
                                        QStringLiteral("Start with the flat window variant."));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window to FILE and quit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption darkOption(QStringLiteral("dark"),
                                        QStringLiteral("Use a dark palette."));
    const QCommandLineOption historyOption(
        QStringLiteral("history"), QStringLiteral("Show the history graph and the tray icons."));
    const QCommandLineOption hourOption(QStringLiteral("hour"),
                                        QStringLiteral("With --history: the whole hour."));
    parser.addOption(historyOption);
    parser.addOption(hourOption);
    parser.addOption(flatOption);
    parser.addOption(shotOption);
    parser.addOption(darkOption);
    // process() handles --help and unknown options itself and ends the program there.
    parser.process(app);
    // The palette is set before any widget is created, so every widget is built with it.
    if (parser.isSet(darkOption))
        useDarkPalette();

    ventaro::PolishedWindow window(nullptr, parser.isSet(flatOption));
    window.setWindowTitle(QStringLiteral("Widget gallery"));

    auto* toolbar = new QToolBar(QStringLiteral("Gallery"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* flat = toolbar->addAction(QStringLiteral("Flat window"));
    flat->setCheckable(true);
    // The action starts in the state the window was created with, so its first toggle switches the
    // variant rather than repeating it.
    flat->setChecked(window.flat());
    QObject::connect(flat, &QAction::toggled, &window, &ventaro::PolishedWindow::setFlat);
    window.setToolbar(toolbar);

    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(16, 8, 16, 32);
    columns->setSpacing(16);

    // The backdrop holds the gradient table and takes all spare width (stretch 1); the column of
    // boxes keeps only its minimum width.
    auto* backdrop = new ventaro::SmoothAquaView;
    auto* backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(12, 12, 12, 12);
    backdropLayout->addWidget(new GradientTable);
    backdropLayout->addStretch();
    columns->addWidget(backdrop, 1);

    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(10);
    boxes->addWidget(box(QStringLiteral("Defaults"), [](ventaro::RoundedBox*) {}));
    boxes->addWidget(
        box(QStringLiteral("Not selected"), [](ventaro::RoundedBox* b) { b->setSelected(false); }));
    boxes->addWidget(box(QStringLiteral("Gradient background"),
                         [](ventaro::RoundedBox* b) { b->setDrawsGradientBackground(true); }));
    boxes->addWidget(box(QStringLiteral("Full title bar"),
                         [](ventaro::RoundedBox* b) { b->setDrawsFullTitleBar(true); }));
    // The long title shows how a title is cut short when it is wider than the box.
    boxes->addWidget(
        box(QStringLiteral("A title far too long to fit in this little box, cut short at its tail"),
            [](ventaro::RoundedBox* b) { b->setSelected(false); }));
    boxes->addWidget(box(QStringLiteral("Own colours"), [](ventaro::RoundedBox* b) {
        b->setSelected(false);
        b->setBorderColor(QColor(0x3d, 0x7a, 0x5a));
        b->setTitleColor(Qt::white);
        b->setDrawsGradientBackground(true);
        b->setGradientStartColor(QColor(0xd8, 0xee, 0xe0));
        b->setGradientEndColor(QColor(0xf4, 0xfa, 0xf6));
    }));
    boxes->addStretch();
    columns->addLayout(boxes);

    ventaro::History history;
    if (parser.isSet(historyOption)) {
        // The gallery built above still has no parent, so deleting it frees every widget in it
        // before the history page takes its place.
        delete central;
        fillHistory(history);
        central = historyPage(history);
        if (parser.isSet(hourOption))
            central->findChild<ventaro::HistoryView*>()->showWholeHour();
    }
    window.setCentralWidget(central);
    // The history page is taller, with six icon strips below the graph.
    window.resize(1180, parser.isSet(historyOption) ? 980 : 760);
    window.show();

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        // The 800 ms delay lets the shown window be painted before it is grabbed. The program
        // exits with 1 when the file cannot be saved. The window is captured by reference, which
        // works because it lives until exec() returns.
        QTimer::singleShot(800, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
