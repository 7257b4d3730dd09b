// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in a layout for one widget whose contents change often, such as a
// label that shows a reading.
//
// Qt answers every text change of a label with a layout of the whole window:
// the label's layout is done again, then asks its parent's, and so on up to the
// main window's, one round of posted events each, though the label's size
// hints seldom change. Behind a fence, a change of the held widget asks for a
// layout only when its size hints, size limits, size policy or visibility did
// change; otherwise only the widget itself is repainted. A one-line plain
// label is not even asked for its hints while its text keeps its advance: the
// label lays its text out three times to answer them.
#pragma once

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QWidget>

#include <optional>

class QLabel;

namespace ventaro {

class LayoutFence : public QWidget
{
    Q_OBJECT

public:
    // Puts a fence in `widget`'s place in its parent's layout (same cell,
    // stretch and alignment) and `widget` inside it. Null, and nothing changed,
    // when `widget` is in no layout.
    static LayoutFence* around(QWidget* widget);

    QWidget* held() const { return m_held; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit LayoutFence(QWidget* held);

    // What a one-line plain-text label's size hints follow from.
    struct Line
    {
        qreal advance = 0;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool operator==(const Line&) const = default;
    };
    // What the parent's layout takes from the held widget; `line` where it is
    // a one-line plain-text label.
    struct Shape
    {
        QSize minimum, maximum;
        QSizePolicy policy;
        bool hidden = false;
        std::optional<Line> line;
        QSize hint, minimumHint;
        bool operator==(const Shape&) const = default;
    };
    // All but the hints, which may be costly.
    Shape outlineOfHeld() const;
    // The advance of a one-line label's text in its font, on its device.
    qreal advanceOf(const QLabel* label) const;
    // Takes on the held widget's shape; asks for a layout if it changed.
    void followHeld();

    // Advances measured before, in one font on one device, up to kAdvancesKept.
    struct Advances
    {
        QHash<QString, qreal> byText;
        QFont font;
        int dpi = 0;
    };
    static constexpr qsizetype kAdvancesKept = 64;

    QPointer<QWidget> m_held;
    Shape m_shape;
    mutable Advances m_advances;
};

} // namespace ventaro
