#include "app/EventPasses.h"

#include <vector>

#include <glib.h>
#include <gtkmm/main.h>

void RunPendingEvents()
{
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

void AnswerPendingEvents(const std::function<void()>& beforeAnswers)
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return;
    // The loop's own steps, held to the sources of default priority or more urgent: the
    // toolkit repaints and lays out in sources of lower priority. A reader asks question
    // after question, each once it has the answer before: while they come, they are answered
    // here, up to a budget, instead of one per step of the work.
    static std::vector<GPollFD> fds(16);
    const auto until = std::chrono::steady_clock::now() + kAnswerBudget;
    bool first = true;
    for (int wait = 0;; wait = kAnswerLingerMs) {
        gint highest = 0;
        g_main_context_prepare(context, &highest);
        gint timeout = 0;
        gint n = g_main_context_query(context, G_PRIORITY_DEFAULT, &timeout, fds.data(), static_cast<gint>(fds.size()));
        if (n > static_cast<gint>(fds.size())) {
            fds.resize(static_cast<size_t>(n));
            n = g_main_context_query(context, G_PRIORITY_DEFAULT, &timeout, fds.data(), n);
        }
        g_poll(fds.data(), static_cast<guint>(n), wait);
        if (!g_main_context_check(context, G_PRIORITY_DEFAULT, fds.data(), n))
            break;
        if (first && beforeAnswers)
            beforeAnswers();
        first = false;
        g_main_context_dispatch(context);
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    g_main_context_release(context);
}
