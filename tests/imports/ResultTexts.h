#pragma once

// An import run's result entries as the operator reads them in its lists.

#include "imports/ImportEngine.h"

#include <QStringList>

namespace importstest {

inline QStringList EntryTexts(const QList<imports::ImportResult> &results)
{
    QStringList texts;
    for (const imports::ImportResult &r : results)
        texts.append(imports::ResultEntryText(r));
    return texts;
}

} // namespace importstest
