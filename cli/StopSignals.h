// SIGINT, SIGTERM and SIGHUP end a long command-line run as the progress dialog's Cancel does:
// they cancel StopRequested, and the operation stops at its next file. A second signal of the
// same kind ends the program at once.
#pragma once
#include <signal.h>

#include "fileops/OperationContext.h"

// The command line's cancel token.
inline CancelToken StopRequested;

class StopSignals {
public:
    StopSignals()
    {
        struct sigaction sa {};
        sa.sa_handler = [](int) { StopRequested.Cancel(); };
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~StopSignals()
    {
        for (int i = 0; i < 3; ++i)
            sigaction(kSignals[i], &old_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3];
};
