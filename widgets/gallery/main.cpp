// widget-gallery [--flat] [--screenshot FILE]
//
// Shows the drawing widgets together. With --screenshot it saves the window
// to FILE once it has been drawn, then quits.
#include "CTGradient.h"
#include "PolishedWindow.h"
#include "RoundedBox.h"
#include "SmoothAquaView.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

using ventaro::CTGradient;

namespace {

struct Preset {
    const char *name;
    CTGradient (*make)();
};

const std::vector<Preset> &presets()
{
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
class GradientTable : public QWidget {
public:
    explicit GradientTable(QWidget *parent = nullptr) : QWidget(parent)
    {
        setMinimumSize(kLabel + 3 * (kBar + kGap) + 2 * (kRow + kGap), kHeader + static_cast<int>(presets().size()) * (kRow + kGap));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::WindowText));
        const char *headers[] = {"linear", "chromatic", "inverse chromatic"};
        for (int m = 0; m < 3; ++m)
            p.drawText(QRect(kLabel + m * (kBar + kGap), 0, kBar, kHeader), Qt::AlignCenter,
                       QString::fromLatin1(headers[m]));
        const int extra = kLabel + 3 * (kBar + kGap);
        p.drawText(QRect(extra, 0, 2 * (kRow + kGap), kHeader), Qt::AlignCenter, QStringLiteral("radial, swatch"));

        int y = kHeader;
        for (const Preset &preset : presets()) {
            const CTGradient g = preset.make();
            p.drawText(QRect(0, y, kLabel - 8, kRow), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromLatin1(preset.name));
            for (int m = 0; m < 3; ++m) {
                const QRectF bar(kLabel + m * (kBar + kGap), y, kBar, kRow);
                g.gradientWithBlendingMode(m).fillRect(p, bar, 0.0f);
            }
            g.radialFillRect(p, QRectF(extra, y, kRow, kRow));
            g.drawSwatchInRect(p, QRectF(extra + kRow + kGap, y, kRow, kRow));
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

ventaro::RoundedBox *box(const QString &title, const std::function<void(ventaro::RoundedBox *)> &setUp)
{
    auto *b = new ventaro::RoundedBox(title);
    setUp(b);
    b->setMinimumSize(240, 82);
    auto *layout = new QVBoxLayout(b);
    layout->setContentsMargins(12, 26, 12, 8);
    auto *label = new QLabel(QStringLiteral("Fan 1: 2000 rpm"));
    layout->addWidget(label);
    return b;
}

void useDarkPalette()
{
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("widget-gallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption flatOption(QStringLiteral("flat"), QStringLiteral("Start with the flat window variant."));
    const QCommandLineOption shotOption(QStringLiteral("screenshot"), QStringLiteral("Save the window to FILE and quit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption darkOption(QStringLiteral("dark"), QStringLiteral("Use a dark palette."));
    parser.addOption(flatOption);
    parser.addOption(shotOption);
    parser.addOption(darkOption);
    parser.process(app);
    if (parser.isSet(darkOption))
        useDarkPalette();

    ventaro::PolishedWindow window(nullptr, parser.isSet(flatOption));
    window.setWindowTitle(QStringLiteral("Widget gallery"));

    auto *toolbar = new QToolBar(QStringLiteral("Gallery"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *flat = toolbar->addAction(QStringLiteral("Flat window"));
    flat->setCheckable(true);
    flat->setChecked(window.flat());
    QObject::connect(flat, &QAction::toggled, &window, &ventaro::PolishedWindow::setFlat);
    window.setToolbar(toolbar);

    auto *central = new QWidget;
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(16, 8, 16, 32);
    columns->setSpacing(16);

    auto *backdrop = new ventaro::SmoothAquaView;
    auto *backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(12, 12, 12, 12);
    backdropLayout->addWidget(new GradientTable);
    backdropLayout->addStretch();
    columns->addWidget(backdrop, 1);

    auto *boxes = new QVBoxLayout;
    boxes->setSpacing(10);
    boxes->addWidget(box(QStringLiteral("Defaults"), [](ventaro::RoundedBox *) {}));
    boxes->addWidget(box(QStringLiteral("Not selected"), [](ventaro::RoundedBox *b) { b->setSelected(false); }));
    boxes->addWidget(box(QStringLiteral("Gradient background"),
                         [](ventaro::RoundedBox *b) { b->setDrawsGradientBackground(true); }));
    boxes->addWidget(box(QStringLiteral("Full title bar"), [](ventaro::RoundedBox *b) { b->setDrawsFullTitleBar(true); }));
    boxes->addWidget(box(QStringLiteral("A title far too long to fit in this little box, cut short at its tail"),
                         [](ventaro::RoundedBox *b) { b->setSelected(false); }));
    boxes->addWidget(box(QStringLiteral("Own colours"), [](ventaro::RoundedBox *b) {
        b->setSelected(false);
        b->setBorderColor(QColor(0x3d, 0x7a, 0x5a));
        b->setTitleColor(Qt::white);
        b->setDrawsGradientBackground(true);
        b->setGradientStartColor(QColor(0xd8, 0xee, 0xe0));
        b->setGradientEndColor(QColor(0xf4, 0xfa, 0xf6));
    }));
    boxes->addStretch();
    columns->addLayout(boxes);

    window.setCentralWidget(central);
    window.resize(1180, 760);
    window.show();

    if (parser.isSet(shotOption)) {
        const QString file = parser.value(shotOption);
        QTimer::singleShot(800, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
