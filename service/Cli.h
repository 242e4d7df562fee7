#pragma once

namespace service {

// towerpals-service's commands: serve, add-player, list-players, report. Returns the exit
// status.
int runCli(int argc, char** argv);

}  // namespace service
