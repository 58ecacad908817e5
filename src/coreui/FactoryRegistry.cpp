/*
 * Keeps one process-wide table of callables under names, which the static methods all reach
 * through the same instance.
 */
#include "coreui/FactoryRegistry.h"

namespace coreui {

FactoryRegistry &FactoryRegistry::instance()
{
    static FactoryRegistry registry;
    return registry;
}

void FactoryRegistry::add(const QString &name, Factory factory)
{
    instance().m_factories.insert(name, std::move(factory));
    // Sent after the insert, so a listener asking has() sees the new entry; a name already present
    // has its factory replaced.
    Q_EMIT instance().changed(name);
}

void FactoryRegistry::remove(const QString &name)
{
    // An unknown name changes nothing and sends no signal.
    if (instance().m_factories.remove(name) > 0)
        Q_EMIT instance().changed(name);
}

bool FactoryRegistry::has(const QString &name)
{
    return instance().m_factories.contains(name);
}

QVariant FactoryRegistry::invoke(const QString &name, const QVariantMap &args, QWidget *parent)
{
    const auto it = instance().m_factories.constFind(name);
    if (it == instance().m_factories.constEnd())
        return {};
    // Copy: the factory may register or remove others while it runs.
    const Factory factory = it.value();
    return factory(args, parent);
}

} // namespace coreui
