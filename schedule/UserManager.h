// The user's service manager, reached through `systemctl --user`: a seam, so that tests
// record the calls instead of changing the real user manager.
#pragma once
#include <string>
#include <vector>

class UserManager {
public:
    virtual ~UserManager() = default;
    // Runs `systemctl --user` with `args`; its exit code (-1 where it could not be started),
    // what it wrote on stderr in `output`.
    virtual int Systemctl(const std::vector<std::string>& args, std::string& output) = 0;
};

// The manager the window and the command line use; SetUserManager replaces it (nullptr: the
// real one again).
UserManager& TheUserManager();
void SetUserManager(UserManager* manager);
