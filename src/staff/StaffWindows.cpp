/*
 * Makes the staff windows reachable by name, so that a caller needs only the registry and a map of
 * arguments. Each registered function builds its window when it is called, not at registration.
 * The directory is handed back as a widget for the caller to place, while the editor and the
 * picker live on the stack of their function and leave only a result behind.
 */
#include "staff/StaffWindows.h"

#include "core/RecordSave.h"
#include "coreui/FactoryRegistry.h"
#include "shell/GridColumnSettingsDialog.h"
#include "coreui/PickBox.h"
#include "coreui/RecordEditor.h"
#include "shell/ShellFactoryNames.h"
#include "staff/StaffDirectory.h"
#include "staff/StaffEditor.h"
#include "staff/StaffPicker.h"

namespace staff
{

void RegisterStaffWindows()
{
    using coreui::FactoryRegistry;
    // Created without a parent and handed out as a plain pointer: a QVariant does not delete the
    // widget it carries, so the caller takes it over.
    FactoryRegistry::add(QString::fromLatin1(shell::factory::StaffList), [](const QVariantMap &, QWidget *) {
        return QVariant::fromValue<QWidget *>(new StaffDirectory(nullptr));
    });
    // The staff pick list's add button: a new staff member, the saved rows handed back.
    FactoryRegistry::add(QString::fromLatin1(coreui::factory::StaffEditor), [](const QVariantMap &args, QWidget *parent) {
        StaffEditor editor(parent);
        editor.setDefaultDepartment(args.value(QStringLiteral("departmentId")).toLongLong(),
                                    args.value(QStringLiteral("departmentName")).toString());
        return coreui::ExecNewRecord(editor, args);
    });
    // The column settings' layout copy: the source operator and the ticked targets.
    FactoryRegistry::add(QString::fromLatin1(shell::GridColumnSettingsDialog::StaffPickerFactory),
                         [](const QVariantMap &args, QWidget *parent) {
                             StaffPicker picker(StaffPickMode(args.value(QStringLiteral("mode"), 2).toInt()), parent);
                             // Without a "sourceName" the text already in the source box is passed
                             // back in, so setting the id does not blank the name.
                             if (args.contains(QStringLiteral("sourceId")))
                                 picker.setSource(args.value(QStringLiteral("sourceId")).toLongLong(),
                                                  args.value(QStringLiteral("sourceName"),
                                                             picker.sourceBox()->text())
                                                      .toString());
                             picker.exec();
                             QVariantList ids;
                             for (qint64 id : picker.checkedIds())
                                 ids << id;
                             // The ticked ids are returned whether or not the picker was
                             // confirmed; the caller has to test "confirmed" before it uses them.
                             return QVariant(QVariantMap{{QStringLiteral("confirmed"), picker.confirmed()},
                                                         {QStringLiteral("sourceId"), picker.sourceId()},
                                                         {QStringLiteral("checkedIds"), ids}});
                         });
}

} // namespace staff
