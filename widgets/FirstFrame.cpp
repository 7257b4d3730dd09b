// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ventaro {

namespace {

// Lives under the context; watches the window's platform window for its first
// exposure, which Qt answers by painting the window before it returns.
class FrameWatch final : public QObject
{
public:
    FrameWatch(QWindow* window, QObject* context, int latestMs, std::function<void()> task)
        : QObject(context), m_task(std::move(task))
    {
        if (window)
            window->installEventFilter(this);
        QTimer::singleShot(window ? latestMs : 0, this, &FrameWatch::run);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the window paints itself once this filter has let the
            // event through.
            QMetaObject::invokeMethod(this, &FrameWatch::run, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (!m_task)
            return;
        const auto task = std::move(m_task);
        m_task = nullptr;
        deleteLater();
        task();
    }

    std::function<void()> m_task;
};

} // namespace

void afterFirstFrame(QWidget* window, QObject* context, int latestMs, std::function<void()> task)
{
    QWindow* handle = window && window->isVisible() ? window->windowHandle() : nullptr;
    if (handle && handle->isExposed())
        handle = nullptr; // drawn already: as soon as the event loop runs
    new FrameWatch(handle, context, latestMs, std::move(task));
}

} // namespace ventaro
