#include "coreui/ClientEvents.h"

namespace coreui
{

ClientEvents &ClientEvents::instance()
{
    static ClientEvents *events = new ClientEvents; // lives as long as the program
    return *events;
}

} // namespace coreui
