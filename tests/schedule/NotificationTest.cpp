// A notice on the session bus: what it carries, and the click where the server offers one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NotificationServer.h"
#include "TempDir.h"
#include "schedule/Notification.h"

namespace {

// The action keeps a reference to the caller's flag, so that variable has to outlive the notice.
Notice Clickable(bool& clicked)
{
    Notice n;
    n.Summary = "Sicherung „P“ fehlgeschlagen";
    n.Body = "Zeile 1\nZeile 2";
    n.ActionText = "Kelvaron öffnen";
    n.OnClick = [&clicked] { clicked = true; };
    n.WaitSeconds = 60;
    n.Critical = true;
    return n;
}

TEST(Notification, AClickRunsTheNoticesActionAndAClosedNoticeEndsTheWait)
{
    // The actions are pairs of key and label, and "default" is the key that stands for a click on
    // the notice itself. A server without actions must be sent none at all, and one that merely
    // closes the notice must not set off the action.
    const struct {
        NotificationServer::Answer answer;
        std::vector<std::string> actions;
        bool clicked;
    } cases[] = {
        {NotificationServer::NoActions, {}, false},
        {NotificationServer::Closes, {"default", "Kelvaron öffnen"}, false},
        {NotificationServer::Clicks, {"default", "Kelvaron öffnen"}, true},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        NotificationServer server(tmp.Dir("bus"), c.answer);
        // Skipping returns from the whole test, so the remaining cases are not run either.
        if (!server.Running())
            GTEST_SKIP() << server.Error();
        bool clicked = false;
        std::string error;
        ASSERT_TRUE(SendNotice(Clickable(clicked), error)) << error;
        // The flag is read right after SendNotice returns, so the action has to have run within
        // that call.
        EXPECT_EQ(clicked, c.clicked) << c.answer;
        const std::vector<ReceivedNotice> notices = server.Notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].App, "Kelvaron");
        EXPECT_EQ(notices[0].Summary, "Sicherung „P“ fehlgeschlagen");
        EXPECT_EQ(notices[0].Body, "Zeile 1\nZeile 2");
        // 2 is the critical level of the desktop notification standard, which follows from the
        // notice's Critical flag.
        EXPECT_EQ(notices[0].Urgency, 2);
        EXPECT_EQ(notices[0].Actions, c.actions) << c.answer;
    }
}

TEST(Notification, WithoutABusTheNoticeIsRefusedWithTheReason)
{
    TempDir tmp;
    // The address names a socket that does not exist, so connecting fails at once. The final 1
    // replaces an address already in the environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp / "nobus").c_str(), 1);
    bool clicked = false;
    std::string error;
    EXPECT_FALSE(SendNotice(Clickable(clicked), error));
    // The dead address is taken out again before the checks, so later tests in this process do not
    // inherit it.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(clicked);
}

} // namespace
