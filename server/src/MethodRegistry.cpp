/*
 * Maps method names to handlers, and keeps one process-wide list of functions that fill such a
 * map. addArea() appends to the list and fillFromAreas() runs it against a registry, both under
 * one mutex.
 */
#include "MethodRegistry.h"

namespace server {

namespace {
// Built on first use, so a static initialiser in another source file can append whatever the
// initialisation order.
std::vector<MethodRegistry::AreaFunction> &areaList()
{
    static std::vector<MethodRegistry::AreaFunction> list;
    return list;
}
std::mutex &areaMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

// A name added twice keeps the later handler.
void MethodRegistry::add(const std::string &method, MethodHandler handler)
{
    m_handlers[method] = std::move(handler);
}

const MethodHandler *MethodRegistry::find(const std::string &method) const
{
    auto it = m_handlers.find(method);
    return it == m_handlers.end() ? nullptr : &it->second;
}

std::vector<std::string> MethodRegistry::names() const
{
    std::vector<std::string> out;
    for (const auto &[name, handler] : m_handlers)
        out.push_back(name);
    return out;
}

int MethodRegistry::addArea(AreaFunction fn)
{
    std::lock_guard lock(areaMutex());
    areaList().push_back(fn);
    return static_cast<int>(areaList().size());
}

void MethodRegistry::fillFromAreas(MethodRegistry &registry)
{
    // Held while the area functions run, so none of them may call addArea(): the mutex is not
    // recursive.
    std::lock_guard lock(areaMutex());
    for (AreaFunction fn : areaList())
        fn(registry);
}

} // namespace server
