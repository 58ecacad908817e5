#pragma once

namespace printing {

// Registers the printing area with the factory registry: the bill printing
// (receipt save, bill query, print-image export), the template
// synchronisation of the start page and the template list of the ribbon.
void RegisterPrinting();

} // namespace printing
