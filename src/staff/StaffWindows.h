#pragma once

namespace staff
{

// Registers the staff windows with the factory registry: the staff directory
// of the ribbon, the staff editor of the staff pick list's add button and the
// staff picker of the column settings' layout copy.
void RegisterStaffWindows();

} // namespace staff
