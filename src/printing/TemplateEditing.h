#pragma once

#include "printing/PrintTemplateStore.h"

#include <QString>

namespace printing {

// The steps of the template windows that change printcfg and the Print
// folder. Each returns the message the operator is shown; empty when it
// succeeded (the restore and export have their own success texts).

// Adds a template of `family` and `kind` named `t.styleName`: the next number
// of the kind, the file "ss_receipt_y|n<number>.fr3" copied from `source` (the
// kind's factory sample when empty) after the engine has checked it, qty 2.
// On success `t` is the new row.
QString AddTemplate(PrintTemplate &t, int family, int kind, const QString &source);

// Changes name, custom title, description and default flag of the row;
// the name is checked for duplicates only when it changed.
QString ChangeTemplate(PrintTemplate &row, const QString &styleName, const QString &mydefineName,
                       const QString &remark, bool defaultStyle);

// Puts the kind's factory sample in place of the template's file; the row is
// not changed. The sample is copied beside the file first and only then
// renamed over it, so a failure leaves the old file. "恢复成功！" on success.
QString RestoreTemplate(const PrintTemplate &t);

// Deletes the template's file (when there) and its row.
QString DeleteTemplate(const PrintTemplate &t);

// Copies the template's file to `target` (replacing a file there); "导出成功！" on success.
QString ExportTemplate(const PrintTemplate &t, const QString &target);

// The style name an imported file proposes: its name without folder and extension.
QString ImportedStyleName(const QString &path);

} // namespace printing
