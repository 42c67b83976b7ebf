// A desktop notification through the session bus (org.freedesktop.Notifications), for a
// scheduled run that needs the user.
#pragma once
#include <functional>
#include <string>

struct Notice {
    std::string Summary;
    std::string Body;
    // Where the server offers actions: the click's text, and what it does. The sender then
    // waits up to `WaitSeconds` for the click, or until the notice is closed.
    std::string ActionText;
    std::function<void()> OnClick;
    int WaitSeconds = 0;
    bool Critical = false;
};

// Sends the notice; false with `error` the reason where no server took it.
bool SendNotice(const Notice& notice, std::string& error);
