/*
 * Prepares the client's shared state at start-up and later writes receipts out as picture or
 * document files. The constructor fills the update values of the session and publishes the
 * instance only once the print database has opened. An export collects the selected bills on the
 * UI thread, then a worker has the bill printing prepare each one and returns to the UI thread to
 * name and write the file. The print tables link the two halves: preparing fills them and naming
 * reads the first one, so a bill has to be written before the next is prepared.
 */
#include "coreui/ClientData.h"

#include "core/ClientSession.h"
#include "coreui/ConfiguredGrid.h"
#include "coreui/FactoryRegistry.h"
#include "coreui/HandOff.h"
#include "coreui/LocalDatabase.h"
#include "coreui/WaitPopup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <stdexcept>

namespace coreui
{

namespace
{

// A QPointer turns null by itself when the object is destroyed, so instance() does not return a
// dangling pointer after that.
QPointer<ClientData> g_instance;

// Draws a 20-pixel disc with a 2-pixel margin in a 24 x 24 transparent image and centres the
// letter on it. The font size is set in pixels, so the letter keeps its proportion to the disc
// whatever the screen's DPI.
QIcon roundIcon(const QColor &colour, const QString &letter)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawEllipse(2, 2, 20, 20);
    // The pen draws both the outline and the text, so it changes to white only after the disc is
    // done.
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

} // namespace

// Each forbidden character is replaced one for one, so "A/B:1" becomes "A_B_1". An empty text
// stays empty, and the caller has to add something to get a usable name.
QString SafeFileNamePart(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Trimming comes before the test for dots: " .. " first becomes ".." and then "__". In the
    // other order the spaces would hide the dots from the test.
    out = out.trimmed();
    if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size())
        out.fill(QLatin1Char('_'));
    return out;
}

ClientData::ClientData(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("clientData"));
    auto &s = core::Session();
    // The update program is neither written nor started until the update window allows it.
    s.UpgraderBlocked = true;
    s.UpgraderPath = s.AppPath(QStringLiteral("QvxUpgrader.exe"));
    if (QFile::exists(s.UpgraderPath))
        QFile::remove(s.UpgraderPath);
    s.UpdateNumber = 20;
    // Both update addresses contain the client's version text, so each client version looks in its
    // own folder.
    const QString base = s.MakerSiteUrl + QStringLiteral("/down/upload/soft/x86/") + s.ClientVersionText();
    s.UpdateExeUrl = base + QStringLiteral("/c/cltupdate.exe");
    s.UpdateInfoUrl = base + QStringLiteral("/c/clt.ini");
    DefineLocalConnections();
    QString error;
    if (!ConnectPrintDatabase(&error))
        throw std::runtime_error(error.toStdString());
    // Set last, so that after the exception above instance() still returns null.
    g_instance = this;
}

ClientData::~ClientData() = default;

ClientData *ClientData::instance()
{
    return g_instance.data();
}

void ClientData::DefineLocalConnections()
{
    // Each thread opens its own connection by the definition names of the
    // session when it first reads; nothing is pooled across threads.
}

bool ClientData::ConnectPrintDatabase(QString *error)
{
    return LocalConnection(LocalDb::PrintCfg, error).isValid();
}

QList<QIcon> ClientData::images(ImageList list) const
{
    switch (list) {
    case ImageList::PrintStatus:
        return {roundIcon(QColor(160, 160, 160), QStringLiteral("未")),
                roundIcon(QColor(46, 139, 87), QStringLiteral("印"))};
    case ImageList::BillStatus: {
        const QColor colours[] = {QColor(230, 145, 56), QColor(46, 139, 87),  QColor(178, 34, 34),
                                  QColor(70, 130, 180), QColor(106, 90, 205), QColor(128, 128, 0),
                                  QColor(0, 139, 139),  QColor(199, 21, 133), QColor(105, 105, 105),
                                  QColor(25, 25, 112)};
        const QString marks[] = {QStringLiteral("待"), QStringLiteral("审"), QStringLiteral("废"),
                                 QStringLiteral("3"),  QStringLiteral("4"),  QStringLiteral("5"),
                                 QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
                                 QStringLiteral("9")};
        QList<QIcon> icons;
        // The colours and marks are parallel arrays and the count is fixed at 10, so a new status
        // needs an entry in both and a higher limit here.
        for (int i = 0; i < 10; ++i)
            icons.append(roundIcon(colours[i], marks[i]));
        return icons;
    }
    case ImageList::BillSource:
        return {roundIcon(QColor(70, 130, 180), QStringLiteral("电")),
                roundIcon(QColor(230, 145, 56), QStringLiteral("手"))};
    }
    return {};
}

QString ClientData::ExportExtension(int formatIndex)
{
    // The order is the meaning of the format index: 1 gives ".pdf" and 7 gives ".xlsx". The range
    // check below has to change together with this list.
    static const char *const ext[] = {".jpg", ".pdf", ".png", ".bmp", ".gif", ".tif", ".xls", ".xlsx"};
    if (formatIndex < 0 || formatIndex > 7)
        return {};
    return QString::fromLatin1(ext[formatIndex]);
}

// `now` is used only with printfixed; otherwise the caller may pass an empty QDateTime. The parts
// are joined as they are, and characters a file name cannot hold are replaced later in
// ExportFilePath.
QString ClientData::ExportBaseName(bool printfixed, const QDateTime &now, const core::MemTable &header)
{
    if (printfixed)
        return now.toString(QStringLiteral("yyyyMMddhhmmss"));
    const int row = header.currentRow();
    QStringList parts;
    for (const char16_t *name : {u"单据编号", u"收款日期", u"客户名称"}) {
        const int col = header.fieldIndex(QStringView(name));
        // A header without one of the three names ends the export.
        if (col < 0 || row < 0)
            throw std::runtime_error("print header without " + QString::fromUtf16(name).toStdString());
        // Date and date-time values are both written as year-month-day, so the name holds no time
        // and none of its colons. Other types use the table's own text.
        const QVariant v = header.value(row, col);
        parts.append(v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                     : v.metaType().id() == QMetaType::QDateTime
                         ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                         : header.text(row, col));
    }
    return parts.join(QLatin1Char('_'));
}

// Page 1, position 3, base name "A/7" and format 1 give "1_3_A_7.pdf" in the folder. The two
// numbers in front also keep the name from being empty when the base name is.
QString ClientData::ExportFilePath(const QString &folder, int pageNo, int position, const QString &baseName,
                                 int formatIndex)
{
    const QString ext = ExportExtension(formatIndex);
    if (ext.isEmpty() || folder.isEmpty())
        return {};
    QString dir = folder;
    // QDir works with forward slashes, and a backslash is a separator only on Windows, so the
    // folder is converted first.
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = SafeFileNamePart(QString::number(pageNo) + QLatin1Char('_') +
                                          QString::number(position) + QLatin1Char('_') + baseName) +
                         ext;
    const QString path = QDir::cleanPath(QDir(dir).absoluteFilePath(name));
    // The name has no separators left, so it cannot leave the folder; check anyway.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(QDir(dir).absolutePath()))
        return {};
    return path;
}

// Has to run after the bill printing has prepared its report, since the "export" action writes
// whatever is prepared. Returns false for a missing folder or unknown format, and also when the
// factory's answer does not convert to true.
bool ClientData::exportReportFile(int position, const QString &baseName, const QVariantList &billIds)
{
    const auto &s = core::Session();
    QString path = ExportFilePath(s.ExportFolder, ExportPageNo, position, baseName, s.ExportFormatIndex);
    // Creates the folder with any missing parents before the report is written.
    QDir().mkpath(QString(s.ExportFolder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (path.isEmpty())
        return false;
    path = FreeFilePath(path);
    const QVariant written = FactoryRegistry::invoke(QString::fromLatin1(factory::BillPrint),
                                                     {{QStringLiteral("action"), QStringLiteral("export")},
                                                      {QStringLiteral("fileName"), path},
                                                      {QStringLiteral("formatIndex"), s.ExportFormatIndex},
                                                      {QStringLiteral("combined"), s.printfixed},
                                                      {QStringLiteral("billIds"), billIds}});
    return written.toBool();
}

QString ClientData::FreeFilePath(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(stem + QStringLiteral(" (%1)").arg(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Everything the worker needs from the grid, the source table and the session is copied here
// first, on the UI thread. Widgets are held by QPointer because the window may close while the
// export runs.
void ClientData::ExportPrintImages(QWidget *mainWindow)
{
    if (!FactoryRegistry::has(QString::fromLatin1(factory::BillPrint)) || !ExportSourceGrid)
        return;
    QPointer<ConfiguredGrid> grid = ExportSourceGrid;
    QPointer<QWidget> main = mainWindow;
    // The bills of the selected rows, from the last selected row to the first.
    const QList<int> rows = grid->selectedRows();
    // Without a source table or key column this is -1 and no bill is collected.
    const int keyColumn = ExportSourceTable ? ExportSourceTable->fieldIndex(ExportKeyColumn) : -1;
    QList<QPair<int, int>> bills; // (grid row, bill id)
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        // The grid row and the table row can differ, so the id is read through this mapping. The
        // grid row is kept as well, because it gives the position in the file name.
        const int tableRow = grid->model()->tableRow(*it);
        if (keyColumn >= 0 && tableRow >= 0)
            bills.append({*it, int(ExportSourceTable->integer(tableRow, keyColumn))});
    }
    const bool fixed = core::Session().printfixed;
    const int styleRecId = core::Session().ExportStyleRecId;
    const QString key = ExportKeyColumn;
    StartWorker(this, [this, main, grid, bills, fixed, styleRecId, key](const OwnerRef &owner) {
        auto ui = [&](const std::function<void()> &step) { return RunOnUiThread(owner, step); };
        ui([&]() {
            if (grid)
                grid->view()->setUpdatesEnabled(false);
            WaitWindow::on(main, QStringLiteral("正在导出打印图片，请稍候......"));
        });
        try {
            QVariantList ids;
            for (const auto &b : bills)
                ids.append(b.second);
            auto prepare = [&](const QVariantMap &args) {
                return FactoryRegistry::invoke(QString::fromLatin1(factory::BillPrint), args).toBool();
            };
            // With printfixed all selected bills go into one combined report and one file, at
            // position 1. Otherwise each bill is prepared and written in turn.
            if (fixed) {
                prepare({{QStringLiteral("action"), QStringLiteral("prepareSelected")},
                         {QStringLiteral("billIds"), ids},
                         {QStringLiteral("keyColumn"), key},
                         {QStringLiteral("styleRecId"), styleRecId}});
                ui([&]() {
                    exportReportFile(1, ExportBaseName(true, QDateTime::currentDateTime(), printTable(1)), ids);
                });
            } else {
                for (const auto &b : bills) {
                    bool prepared = false;
                    // This inner try keeps a failure to one bill; without it the outer catch would
                    // end the whole export.
                    try {
                        prepared = prepare({{QStringLiteral("action"), QStringLiteral("prepare")},
                                            {QStringLiteral("billId"), b.second},
                                            {QStringLiteral("keyColumn"), key},
                                            {QStringLiteral("countFlag"), 1},
                                            {QStringLiteral("styleRecId"), styleRecId}});
                    } catch (...) {
                    }
                    // A bill that cannot be printed gets no file (not one of the
                    // bill before it): on to the next one.
                    if (!prepared)
                        continue;
                    ui([&]() {
                        // Grid rows count from 0 and file positions from 1, so the first row gives
                        // position 1.
                        exportReportFile(b.first + 1, ExportBaseName(false, QDateTime(), printTable(1)),
                                         {b.second});
                    });
                }
            }
        } catch (...) {
        }
        // Stands outside the try so that it follows a failed export too; otherwise the grid would
        // stay frozen and the wait window open.
        ui([&]() {
            if (grid)
                grid->view()->setUpdatesEnabled(true);
            WaitWindow::off(main);
        });
    });
}

} // namespace coreui
