#include "masterdata/MasterDataWindows.h"

#include "core/DictionaryCategories.h"
#include "core/RecordSave.h"
#include "coreui/FactoryRegistry.h"
#include "masterdata/CustomerDirectory.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/DictionaryEntryEditor.h"
#include "masterdata/ProductTemplatesWindow.h"
#include "masterdata/SystemDictionaryWindow.h"
#include "shell/ShellFactoryNames.h"

namespace masterdata
{

namespace
{
QString Name(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

void RegisterMasterDataWindows()
{
    using coreui::FactoryRegistry;
    FactoryRegistry::add(Name(shell::factory::SystemDictionary), [](const QVariantMap &, QWidget *parent) {
        SystemDictionaryWindow window(parent);
        window.exec();
        return QVariant(1);
    });
    FactoryRegistry::add(Name(shell::factory::ProductTemplates), [](const QVariantMap &, QWidget *parent) {
        ProductTemplatesWindow window(parent);
        window.exec();
        return QVariant(0);
    });
    FactoryRegistry::add(Name(shell::factory::CustomerList), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new CustomerDirectory(nullptr));
    });
    // The pick lists' add buttons: a new record, its saved rows handed back.
    FactoryRegistry::add(Name(coreui::factory::DictionaryEditor), [](const QVariantMap &args, QWidget *parent) {
        const core::DictionaryCategory *category =
            core::DictionaryCategoryByCaption(args.value(QStringLiteral("listCaption")).toString());
        if (!category)
            category = core::DictionaryCategoryByTable(args.value(QStringLiteral("table")).toString());
        if (!category)
            return QVariant();
        DictionaryEntryEditor editor(*category, parent);
        core::CollectedRecords saved;
        editor.setTarget(&saved);
        editor.setExisting(false);
        editor.setInitialName(args.value(QStringLiteral("initialName")).toString());
        editor.exec();
        return QVariant(saved.records());
    });
    FactoryRegistry::add(Name(coreui::factory::CustomerEditor), [](const QVariantMap &args, QWidget *parent) {
        CustomerEditor editor(parent);
        core::CollectedRecords saved;
        editor.setTarget(&saved);
        editor.setExisting(false);
        editor.setDefaultCategory(args.value(QStringLiteral("categoryId")).toLongLong(),
                                  args.value(QStringLiteral("categoryName")).toString());
        editor.setInitialName(args.value(QStringLiteral("initialName")).toString());
        editor.exec();
        return QVariant(saved.records());
    });
}

} // namespace masterdata
