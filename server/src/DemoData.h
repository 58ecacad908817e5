#pragma once

#include <string>
#include <vector>

namespace server {

class Database;

// The demo company of a new data folder (--demo): two account sets, an
// administrator and an ordinary operator with a few rights, departments,
// dictionaries, categories, customers and products with Chinese names, a
// product template, print template rows and receipts in each state.
class DemoData
{
public:
    static void fill(Database &db, std::vector<std::string> &log);

    // The demo log-ins (also in server/README.md).
    static constexpr const char *kAdminName = "管理员";
    static constexpr const char *kAdminPassword = "admin123";
    static constexpr const char *kClerkName = "张三";
    static constexpr const char *kClerkPassword = "123456";
};

} // namespace server
