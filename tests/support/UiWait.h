// Waiting in UI tests: lets the toolkit work until a condition holds.
#pragma once
#include <chrono>
#include <functional>

#include <glib.h>
#include <gtkmm/main.h>

// Processes pending events until the condition holds; false after the timeout.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (Gtk::Main::events_pending())
            Gtk::Main::iteration(false);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_usleep(2000);
    }
}
