// Stands in a layout for one widget whose contents change often, such as a
// label that shows a reading.
//
// Qt answers every text change of a label with a layout of the whole window:
// the label's layout is done again, then asks its parent's, and so on up to the
// main window's, one round of posted events each, though the label's size
// hints seldom change. Behind a fence, a change of the held widget asks for a
// layout only when its size hints, size limits, size policy or visibility did
// change; otherwise only the widget itself is repainted.
#pragma once

#include <QPointer>
#include <QSize>
#include <QSizePolicy>
#include <QWidget>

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

    // What the parent's layout takes from the held widget.
    struct Shape
    {
        QSize hint, minimumHint, minimum, maximum;
        QSizePolicy policy;
        bool hidden = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeOfHeld() const;
    // Takes on the held widget's shape; asks for a layout if it changed.
    void followHeld();

    QPointer<QWidget> m_held;
    Shape m_shape;
};

} // namespace ventaro
