#pragma once

namespace shell {

// Registers the factories of the start page, the online update and update
// log, the maintenance commands, the password change, my settings, the grid
// column settings, the system settings, the system log and the operation log.
void RegisterShellWindows();

} // namespace shell
