// SPDX-License-Identifier: GPL-3.0-or-later
#include "LayoutFence.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QPicture>
#include <QTextDocument>

namespace ventaro {

namespace {

// A QLabel itself (a subclass may size itself otherwise) showing one line of
// plain text, whose '&' are shown as they are.
bool isOneLinePlainLabel(const QWidget* widget)
{
    if (widget->metaObject() != &QLabel::staticMetaObject)
        return false;
    const auto* label = static_cast<const QLabel*>(widget);
    const QString text = label->text();
    const bool plain = label->textFormat() == Qt::PlainText ||
                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
    return plain && !label->wordWrap() && !label->buddy() && !label->movie() &&
           label->pixmap().isNull() && label->picture().isNull() &&
           !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator);
}

} // namespace

LayoutFence* LayoutFence::around(QWidget* widget)
{
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    QLayout* layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return nullptr;
    auto* fence = new LayoutFence(widget);
    // Takes the widget's item, wherever it is among the layout's sublayouts;
    // the fence gets the same place and becomes the parent's child.
    QLayoutItem* taken = layout->replaceWidget(widget, fence);
    if (!taken) {
        delete fence;
        return nullptr;
    }
    delete taken;
    // A change of parent hides a widget; one hidden on purpose stays so.
    const bool hiddenOnPurpose =
        widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    widget->setParent(fence);
    widget->setVisible(!hiddenOnPurpose);
    fence->followHeld();
    return fence;
}

LayoutFence::LayoutFence(QWidget* held) : m_held(held)
{
    setObjectName(held->objectName() + QStringLiteral("Fence"));
    held->installEventFilter(this);
}

QSize LayoutFence::sizeHint() const
{
    return m_held ? m_held->sizeHint() : QSize();
}

QSize LayoutFence::minimumSizeHint() const
{
    return m_held ? m_held->minimumSizeHint() : QSize();
}

bool LayoutFence::hasHeightForWidth() const
{
    return m_held && m_held->hasHeightForWidth();
}

int LayoutFence::heightForWidth(int width) const
{
    return m_held ? m_held->heightForWidth(width) : -1;
}

LayoutFence::Shape LayoutFence::outlineOfHeld() const
{
    Shape shape{m_held->minimumSize(),
                m_held->maximumSize(),
                m_held->sizePolicy(),
                m_held->isHidden(),
                std::nullopt,
                QSize(),
                QSize()};
    if (isOneLinePlainLabel(m_held)) {
        const auto* label = static_cast<const QLabel*>(m_held.data());
        shape.line = Line{advanceOf(label), label->font(),   label->contentsMargins(),
                          label->margin(),  label->indent(), label->alignment()};
    }
    return shape;
}

qreal LayoutFence::advanceOf(const QLabel* label) const
{
    // A reading comes back to the same few texts: a fan's speed wanders by a
    // few rpm around where it settled.
    const QFont font = label->font();
    const int dpi = label->logicalDpiX();
    if (font != m_advances.font || dpi != m_advances.dpi ||
        m_advances.byText.size() >= kAdvancesKept) {
        m_advances = {{}, font, dpi};
    }
    const QString text = label->text();
    if (const auto known = m_advances.byText.constFind(text); known != m_advances.byText.cend())
        return *known;
    const qreal advance = QFontMetricsF(font, label).horizontalAdvance(text);
    m_advances.byText.insert(text, advance);
    return advance;
}

void LayoutFence::followHeld()
{
    if (!m_held)
        return;
    Shape shape = outlineOfHeld();
    // The same line in the same place has the same hints as before.
    if (shape.line) {
        shape.hint = m_shape.hint;
        shape.minimumHint = m_shape.minimumHint;
        if (shape == m_shape)
            return;
    }
    shape.hint = m_held->sizeHint();
    shape.minimumHint = m_held->minimumSizeHint();
    if (shape == m_shape)
        return;
    m_shape = shape;
    // Each of these asks for a layout when it changes something.
    setSizePolicy(shape.policy);
    setMinimumSize(shape.minimum);
    setMaximumSize(shape.maximum);
    setVisible(!shape.hidden);
    updateGeometry();
}

bool LayoutFence::event(QEvent* event)
{
    // Posted here, instead of to a layout, by the held widget's updateGeometry()
    // while the fence is on screen; one off screen looks again when shown.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        followHeld();
    return QWidget::event(event);
}

bool LayoutFence::eventFilter(QObject* watched, QEvent* event)
{
    // Shown or hidden on purpose, the held widget takes its place with it.
    if (watched == m_held &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        followHeld();
    return QWidget::eventFilter(watched, event);
}

void LayoutFence::resizeEvent(QResizeEvent* event)
{
    if (m_held)
        m_held->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace ventaro
