/*
 * Connects factory names to functions that open this area's windows, so callers need only a name
 * and a map of arguments. Dialogs live on the stack, run modally and hand their result back as a
 * QVariant, while the two directories are created on the heap and returned as widgets. The editors
 * opened for a new record share one path, with the customer and product ones first given a
 * starting category.
 */
#include "masterdata/MasterDataWindows.h"

#include "core/DictionaryCategories.h"
#include "core/RecordSave.h"
#include "coreui/FactoryRegistry.h"
#include "masterdata/CategoryTreeWindow.h"
#include "masterdata/CustomerDirectory.h"
#include "masterdata/CustomerEditor.h"
#include "masterdata/DictionaryEntryEditor.h"
#include "masterdata/ProductDirectory.h"
#include "masterdata/ProductEditor.h"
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

// A new customer or product, in the category args "categoryId" and "categoryName".
QVariant ExecNewInCategory(CategorizedRecordEditor &editor, const QVariantMap &args)
{
    // The category has to be set before ExecNewRecord runs the editor. Missing arguments read as 0
    // and an empty name, which stands for no category.
    editor.setDefaultCategory(args.value(QStringLiteral("categoryId")).toLongLong(),
                              args.value(QStringLiteral("categoryName")).toString());
    return coreui::ExecNewRecord(editor, args);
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
        // The directory is made without a parent and outlives this call, so whoever receives the
        // pointer must place or delete it. It is stored as a QWidget pointer, so the receiver need
        // not know the class.
        return QVariant::fromValue<QWidget *>(new CustomerDirectory(nullptr));
    });
    FactoryRegistry::add(Name(shell::factory::ProductList), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new ProductDirectory(nullptr));
    });
    // A category tree: maintained from the ribbon, or a node picked (returns
    // the node's id, -1 for the root, and name; nothing when none was picked).
    FactoryRegistry::add(Name(shell::factory::CategoryTree), [](const QVariantMap &args, QWidget *parent) {
        // An unknown table name gives a null pointer, and the call ends with an invalid QVariant
        // before a window is made.
        const CategoryTable *tree = CategoryTableOf(args.value(QStringLiteral("table")).toString());
        if (!tree)
            return QVariant();
        const bool pick = args.value(QStringLiteral("pickMode")).toBool();
        CategoryTreeWindow window(*tree, pick ? CategoryTreeWindow::Mode::Pick : CategoryTreeWindow::Mode::Maintain,
                                  parent);
        window.exec();
        // Maintain mode returns nothing even after a confirmed close; only a confirmed pick yields
        // the id and name.
        if (!pick || !window.confirmed())
            return QVariant();
        return QVariant(QVariantMap{{QStringLiteral("id"), window.picked().id},
                                    {QStringLiteral("name"), window.picked().name}});
    });
    // The pick lists' add buttons: a new record, its saved rows handed back.
    FactoryRegistry::add(Name(coreui::factory::DictionaryEditor), [](const QVariantMap &args, QWidget *parent) {
        // The list caption is tried first and the table name is the fallback. If neither finds a
        // category, no editor opens and the result is an invalid QVariant.
        const core::DictionaryCategory *category =
            core::DictionaryCategoryByCaption(args.value(QStringLiteral("listCaption")).toString());
        if (!category)
            category = core::DictionaryCategoryByTable(args.value(QStringLiteral("table")).toString());
        if (!category)
            return QVariant();
        DictionaryEntryEditor editor(*category, parent);
        return coreui::ExecNewRecord(editor, args);
    });
    FactoryRegistry::add(Name(coreui::factory::CustomerEditor), [](const QVariantMap &args, QWidget *parent) {
        CustomerEditor editor(parent);
        return ExecNewInCategory(editor, args);
    });
    FactoryRegistry::add(Name(coreui::factory::ProductEditor), [](const QVariantMap &args, QWidget *parent) {
        ProductEditor editor(parent);
        return ExecNewInCategory(editor, args);
    });
    FactoryRegistry::add(Name(coreui::factory::ProductModifier), [](const QVariantMap &args, QWidget *parent) {
        const qint64 id = args.value(QStringLiteral("recordId")).toLongLong();
        // A missing or unreadable recordId converts to 0 and ends here. The result is an empty
        // list, so the caller gets a list on both paths.
        if (id <= 0)
            return QVariant(QVariantList());
        ProductEditor editor(parent);
        core::CollectedRecords saved(QVariantMap{{QStringLiteral("goodsid"), id}});
        // The target and the existing flag must be set before exec, which blocks until the editor
        // closes. The records are read only after that.
        editor.setTarget(&saved);
        editor.setExisting(true);
        editor.exec();
        return QVariant(saved.records());
    });
}

} // namespace masterdata
