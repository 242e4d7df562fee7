#pragma once

#include <memory>
#include <string>

#include "frameworks/core/Context.h"

namespace platform {

class DataManager;

// The few facts of the running shell that the sign-in, the daily limit and the log upload
// read and write, one set per context; Platform's fields of the same names are these.
struct ShellState {
    std::string gameCode;
    // The day's play has ended; a finished progress upload then starts no next level.
    bool sessionHasFinished = false;
    // The training-log manager, made when the shell starts.
    std::shared_ptr<DataManager> dataManager;

    static ShellState& current() { return fw::Context::current().get<ShellState>(); }
};

}  // namespace platform
