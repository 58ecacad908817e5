#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace core {
class MemTable;
}

namespace printing {

// One row of the local table printcfg: a report template this client knows.
struct PrintTemplate {
    int recId = 0;
    QString styleName;    // stylename
    QString defaultName;  // DefaultName: "有明细收据" / "无明细收据"
    QString mydefineName; // MydefineName: the custom title after the company name
    QString printFile;    // PrintFile: a plain name inside Print/
    int curno = 0;
    int flag1 = 0; // family: 0 receipts
    int flag2 = 0; // receipt kind: 0 with product lines, 1 without
    int qty = 2;   // print data sets the template reads, 1..5
    bool defaultStyle = false;
    QString remark;
    QString postop;
    qint64 postAccountId = 0;
    QString postDateTime; // "yyyy-MM-dd hh:mm:ss", empty when never uploaded or downloaded
};

// The template folders of the program folder.
QString PrintFolder();
QString TemplateFilePath(const QString &printFile);
// The factory sample of a receipt kind in Print_bak/ (empty for another kind).
QString SampleTemplatePath(int kind);
// The file name of a template added on this client: "ss_receipt_y" / "ss_receipt_n"
// + curno + ".fr3"; empty for another family or kind.
QString NewTemplateFileName(int family, int kind, int curno);
// "有明细收据" for kind 0, "无明细收据" for kind 1.
QString KindName(int kind);
// The captions of a menu of templates, in their order: the style name, and
// where two templates share it, their kind after it ("标准样式（无明细收据）"),
// so that no two entries read the same.
QStringList TemplateMenuCaptions(const QList<PrintTemplate> &templates);

// The reads and writes of printcfg, on the calling thread's connection. Every
// value is bound; the default flag is stored as -1 (yes) and 0 (no) so that the
// lists' ascending sort puts the defaults first. A failure returns false (or
// nothing) with the reason in `error`.
class PrintTemplateStore
{
public:
    static std::optional<PrintTemplate> byId(int recId, QString *error = nullptr);
    static std::optional<PrintTemplate> byFile(const QString &printFile, QString *error = nullptr);
    // Every receipt template (family 0), defaults first, then by kind and number;
    // kind -1 lists both kinds.
    static bool receiptTemplates(int kind, QList<PrintTemplate> *out, QString *error = nullptr);
    // The template list's rows of one family and kind: defaults first, then by number.
    static bool listTemplates(int family, int kind, QList<PrintTemplate> *out, QString *error = nullptr);
    // Appends the row; its recId is set from the database.
    static bool insert(PrintTemplate &t, QString *error = nullptr);
    // Writes every column of the row with t.recId.
    static bool update(const PrintTemplate &t, QString *error = nullptr);
    static bool remove(int recId, QString *error = nullptr);
    // True when the family and kind already have a template of that name.
    static bool styleNameExists(const QString &styleName, int family, int kind, QString *error = nullptr);
    // The largest number of the family and kind plus 1 (1 for the first).
    static int nextCurno(int family, int kind, QString *error = nullptr);

    static PrintTemplate fromRow(const core::MemTable &table, int row);
};

} // namespace printing
