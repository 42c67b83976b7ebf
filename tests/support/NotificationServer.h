// A notification server of the test's own (org.freedesktop.Notifications) on a private session
// bus started for it: DBUS_SESSION_BUS_ADDRESS points at that bus while it lives, so the
// programs a test starts send their notices here. Offering actions, it closes each notice at
// once, or first clicks it, so that a sender waiting for a click goes on.
#pragma once
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

struct ReceivedNotice {
    std::string App, Summary, Body;
    std::vector<std::string> Actions;
    int Urgency = -1;
};

class NotificationServer {
public:
    enum Answer { NoActions, Closes, Clicks };
    explicit NotificationServer(const std::string& folder, Answer answer = NoActions);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Whether the bus and the server run; else Error() tells why, for GTEST_SKIP().
    bool Running() const { return running_; }
    const std::string& Error() const { return error_; }
    std::vector<ReceivedNotice> Notices();

    // Called on the server's thread.
    void Received(ReceivedNotice notice);
    Answer Answers() const { return answer_; }

private:
    void Serve();

    Answer answer_;
    bool running_ = false;
    std::string error_, address_, oldAddress_;
    bool hadAddress_ = false;
    pid_t daemon_ = -1;
    std::thread thread_;
    struct _GMainLoop* loop_ = nullptr;
    struct _GMainContext* context_ = nullptr;
    std::mutex mutex_;
    std::vector<ReceivedNotice> notices_;
    bool ready_ = false;
};
