// The passes through the toolkit's events that a long loop on the window's thread makes (a
// copy, a content check, "suchen"): a full pass now and then, which repaints, and in between
// short ones that answer what must not wait for the next repaint: the accessibility bus, the
// window manager's pings, the keyboard and the mouse.
#pragma once
#include <chrono>
#include <functional>

// How long a screen reader or the window manager waits at most for an answer while a loop
// works, besides the step the loop is in.
constexpr std::chrono::milliseconds kAnswerInterval{5};

// How long a short pass goes on answering while questions keep coming, and how long it waits
// for the next one.
constexpr std::chrono::milliseconds kAnswerBudget{15};
constexpr int kAnswerLingerMs = 2;

// Every source that is pending now: repaints, timers, idle work, and the rest.
void RunPendingEvents();
// Only the sources ready now that come before the repaints (the bus's messages, the input),
// and the next ones as long as they come soon, within a budget; repaints and idle work wait
// for the next full pass. beforeAnswers runs first when anything is to be answered.
void AnswerPendingEvents(const std::function<void()>& beforeAnswers = {});
