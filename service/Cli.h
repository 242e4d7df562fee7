#pragma once

namespace service {

// towerpals-service's commands: serve, add-player, list-players, report, add-specialist,
// reset-specialist. Returns the exit status.
int runCli(int argc, char** argv);

}  // namespace service
