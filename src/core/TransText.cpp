/*
 * Supplies the single pass-through point for user-visible text, without translating.
 */
#include "core/TransText.h"

namespace core {

QString TransText(const QString &text)
{
    return text;
}

} // namespace core
