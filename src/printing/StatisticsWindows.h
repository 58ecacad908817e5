#pragma once

namespace printing
{

// Registers the two statistics windows with the registry of factories, under
// the names the main window's commands look for.
void RegisterStatisticsWindows();

} // namespace printing
