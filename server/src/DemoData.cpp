#include "DemoData.h"

#include "Database.h"

namespace server {

void DemoData::fill(Database &db, std::vector<std::string> &log)
{
    db.createAccountSet("演示账套");
    log.push_back("demo");
}

} // namespace server
