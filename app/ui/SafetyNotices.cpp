// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafetyNotices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStringList>

#include "ForeignWriterWatch.h"
#include "HeatGuard.h"
#include "InfoBar.h"
#include "StatusItems.h"

namespace ventaro {

// Gathers the safety notices of the heat guard and the foreign-writer watch, one per source, and
// shows them joined line by line in the status items and, when there is a main window, in an info
// bar over it. follow() wires the sources: each new text goes through setNotice() and each change
// of the yielded state through offer(), and both end in show(). The bar holds the notices' label
// and, while an offer title is set, a button that runs the stored offer. offer() drops the bar so
// that show() builds it again with or without that button.
SafetyNotices::SafetyNotices(StatusItems& statusItems, QMainWindow* mainWindow, QObject* parent)
    : QObject(parent), m_statusItems(statusItems), m_mainWindow(mainWindow)
{}

void SafetyNotices::follow(HeatGuard& heat, ForeignWriterWatch& foreign)
{
    connect(&heat, &HeatGuard::statusTextChanged, this,
            [this](const QString& text) { setNotice(QStringLiteral("heat"), text); });
    connect(&foreign, &ForeignWriterWatch::statusTextChanged, this,
            [this](const QString& text) { setNotice(QStringLiteral("foreign"), text); });
    connect(&foreign, &ForeignWriterWatch::yieldedChanged, this, [this, &foreign](bool yielded) {
        // An empty title leaves the button out of the rebuilt bar once the fans are no longer
        // yielded.
        offer(yielded ? tr("Take the fans back") : QString(), [&foreign] { foreign.takeBack(); });
    });
}

SafetyNotices::~SafetyNotices()
{
    delete m_bar;
}

QString SafetyNotices::text() const
{
    QStringList lines;
    for (const QString& line : m_notices) {
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

void SafetyNotices::setNotice(const QString& source, const QString& text)
{
    // Removing the source on empty text keeps a cleared notice from leaving a blank line.
    if (text.isEmpty())
        m_notices.remove(source);
    else
        m_notices.insert(source, text);
    show();
}

void SafetyNotices::offer(const QString& title, std::function<void()> run)
{
    m_offerTitle = title;
    m_offer = std::move(run);
    // The bar is made again, with or without the button.
    dropBar();
    show();
}

void SafetyNotices::dropBar()
{
    // Later: the bar's own button may be what asked for this.
    if (m_bar)
        m_bar->deleteLater();
    m_bar = nullptr;
}

void SafetyNotices::show()
{
    const QString shown = text();
    m_statusItems.setSafetyNotice(shown);
    // Without a main window, only the status items show the notices.
    if (!m_mainWindow)
        return;
    if (shown.isEmpty()) {
        dropBar();
        return;
    }
    // An existing bar only gets new text; its button stays as built until offer() drops the bar.
    if (m_bar) {
        m_label->setText(shown);
        return;
    }
    m_bar = new QWidget;
    auto* layout = new QHBoxLayout(m_bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(shown, m_bar);
    m_label->setObjectName(QStringLiteral("safetyNotice"));
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    if (!m_offerTitle.isEmpty()) {
        m_button = new QPushButton(m_offerTitle, m_bar);
        m_button->setObjectName(QStringLiteral("safetyOffer"));
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (m_offer)
                m_offer();
        });
        layout->addWidget(m_button);
    }
    showInfoBar(m_mainWindow, m_bar);
}

} // namespace ventaro
