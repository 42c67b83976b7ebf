// The user manager for tests: records each systemctl call instead of making it, answers with
// `code` and `output`. Installs itself for its lifetime.
#pragma once
#include <string>
#include <vector>

#include "schedule/UserManager.h"

class RecordingUserManager : public UserManager {
public:
    RecordingUserManager() { SetUserManager(this); }
    ~RecordingUserManager() override { SetUserManager(nullptr); }

    int Systemctl(const std::vector<std::string>& args, std::string& out) override
    {
        std::string call;
        for (const std::string& a : args)
            call += (call.empty() ? "" : " ") + a;
        calls.push_back(call);
        out = output;
        return code;
    }

    std::vector<std::string> calls;
    int code = 0;
    std::string output;
};
