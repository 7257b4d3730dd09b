// SPDX-License-Identifier: GPL-3.0-or-later
// The shapes in which the form loader hands out widgets: a widget of a form
// that is read when first used, and a label that shows a fan's reading. A
// subsystem that drives such widgets needs these types, not the whole set of
// outlets.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLabel;

namespace ventaro {

// A widget of a form read when it is first used. Copies share the widget.
template <typename T> class Deferred
{
public:
    Deferred() = default;
    explicit Deferred(std::function<T*()> load) : m_state(std::make_shared<State>())
    {
        m_state->load = std::move(load);
    }
    // A widget that is there already.
    Deferred(T* widget) : m_state(std::make_shared<State>()) { m_state->widget = widget; }

    // Reads the form the first time; the widget from then on.
    T* get() const
    {
        if (!m_state)
            return nullptr;
        if (!m_state->widget && m_state->load) {
            // Reading a control reads its form, whose wiring may ask for the
            // control again: that inner call then finishes the job.
            const auto load = m_state->load;
            T* widget = load();
            if (!m_state->widget)
                finish(widget);
        }
        return m_state->widget;
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    bool isLoaded() const { return m_state && m_state->widget; }

    // Runs `wire` with the widget once it is read (now, if it is), unless
    // `context` is gone by then.
    void whenLoaded(const QObject* context, std::function<void(T*)> wire) const
    {
        if (isLoaded())
            wire(m_state->widget);
        else if (m_state)
            m_state->wiring.emplace_back(context, std::move(wire));
    }

private:
    void finish(T* widget) const
    {
        m_state->widget = widget;
        m_state->load = {};
        for (auto& [context, wire] : std::exchange(m_state->wiring, {})) {
            if (context)
                wire(widget);
        }
    }

    struct State
    {
        std::function<T*()> load;
        T* widget = nullptr;
        std::vector<std::pair<QPointer<const QObject>, std::function<void(T*)>>> wiring;
    };
    std::shared_ptr<State> m_state;
};

// A label that shows a speed or a share of one fan (0 or 1).
struct FanLabel
{
    QLabel* label = nullptr;
    int fan = 0;
};

} // namespace ventaro
