// SPDX-License-Identifier: GPL-3.0-or-later
// A view filled with the "fondo.png" pattern over the palette's window colour.
// The pattern is anchored to the window, not to the view, so neighbouring
// views show one continuous pattern.
#pragma once

#include <QBrush>
#include <QWidget>

namespace ventaro {

class SmoothAquaView : public QWidget
{
    Q_OBJECT

public:
    explicit SmoothAquaView(QWidget* parent = nullptr);
    ~SmoothAquaView() override;

    QBrush backgroundPattern() const { return m_backgroundColor; }
    // Where the pattern's origin lies in this view's coordinates.
    QPoint patternPhase() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_backgroundColor;
};

} // namespace ventaro
