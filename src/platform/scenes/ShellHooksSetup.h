#pragma once

namespace platform {

// Connects the daily limit, the sign-in and the log upload to the shell's popups, screens
// and facade (ShellHooks). Called once by the shell's start.
void connectShellHooks();

}  // namespace platform
