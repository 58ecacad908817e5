#pragma once

namespace imports {

// Registers the import wizard for the main window's import commands
// (products, customers, receipts).
void RegisterImportWindows();

} // namespace imports
