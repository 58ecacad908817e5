#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

class MethodContext;

// A handler answers one server method: it reads the request from the context
// and returns the result object (element 0 of the reply's array). A refusal is
// thrown as MethodError; its text becomes the result's "msg".
using MethodHandler = std::function<nlohmann::ordered_json(MethodContext &)>;

class MethodRegistry
{
public:
    void add(const std::string &method, MethodHandler handler);
    const MethodHandler *find(const std::string &method) const;
    std::vector<std::string> names() const;

    // Every area file adds its registration function to this list from a
    // static initialiser (RECEIPT_SERVER_METHODS); a server fills its registry
    // from the list when it starts.
    using AreaFunction = void (*)(MethodRegistry &);
    static int addArea(AreaFunction fn);
    static void fillFromAreas(MethodRegistry &registry);

private:
    std::map<std::string, MethodHandler> m_handlers;
};

} // namespace server

// Declares the registration function of one area source file:
//
//   RECEIPT_SERVER_METHODS(PrintMethods)
//   {
//       registry.add("PR_Print", &PrintData);
//   }
#define RECEIPT_SERVER_METHODS(Area)                                                                         \
    static void Register##Area(::server::MethodRegistry &registry);                                        \
    [[maybe_unused]] static const int kArea##Area = ::server::MethodRegistry::addArea(&Register##Area);      \
    static void Register##Area(::server::MethodRegistry &registry)
