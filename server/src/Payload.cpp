#include "Payload.h"

#include "SqlFunctions.h"

#include "core/DataSetPayload.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <vector>

namespace server {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Precision and scale, or the length, from "decimal(18,2)" / "nvarchar(50)".
void sizeOf(const std::string &decl, int &a, int &b)
{
    a = b = 0;
    const auto open = decl.find('(');
    if (open == std::string::npos)
        return;
    std::sscanf(decl.c_str() + open + 1, "%d,%d", &a, &b);
}

core::FieldDef fieldFor(const std::string &name, const std::string &declared)
{
    core::FieldDef f;
    f.name = QString::fromStdString(name);
    f.attributes = core::FieldAttr::AllowNull;
    const std::string decl = lower(declared);
    int a = 0, b = 0;
    sizeOf(decl, a, b);
    auto starts = [&decl](const char *p) { return decl.rfind(p, 0) == 0; };
    if (starts("bigint")) {
        f.dataType = core::DataType::Int64;
    } else if (starts("int") || starts("smallint") || starts("tinyint")) {
        f.dataType = core::DataType::Int32;
    } else if (starts("bit") || starts("bool")) {
        f.dataType = core::DataType::Boolean;
    } else if (starts("float") || starts("real") || starts("double")) {
        f.dataType = core::DataType::Double;
    } else if (starts("decimal") || starts("numeric")) {
        f.dataType = core::DataType::FmtBCD;
        f.precision = a > 0 ? a : 18;
        f.scale = b;
    } else if (starts("money")) {
        f.dataType = core::DataType::Currency;
    } else if (starts("datetime")) {
        f.dataType = core::DataType::DateTime;
    } else if (starts("date")) {
        f.dataType = core::DataType::Date;
    } else if (starts("time")) {
        f.dataType = core::DataType::Time;
    } else if (starts("ntext") || starts("text")) {
        f.dataType = core::DataType::WideMemo;
    } else if (starts("blob") || starts("image") || starts("varbinary")) {
        f.dataType = core::DataType::Blob;
    } else {
        f.dataType = core::DataType::WideString;
        f.size = a > 0 ? a : 255;
    }
    f.kind = core::KindForDataType(f.dataType, f.size, f.attributes);
    return f;
}

// The declared type of a computed column, from the values it holds.
std::string inferred(const std::vector<QVariantList> &rows, int col)
{
    int longest = 0;
    std::string type;
    for (const QVariantList &row : rows) {
        const QVariant &v = row[col];
        if (!v.isValid() || v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::LongLong:
            if (type.empty())
                type = "int";
            break;
        case QMetaType::Double:
            if (type.empty() || type == "int")
                type = "float";
            break;
        case QMetaType::QByteArray:
            type = "blob";
            break;
        default:
            type = "nvarchar";
            longest = std::max(longest, static_cast<int>(v.toString().size()));
        }
    }
    if (type == "nvarchar" || type.empty())
        return "nvarchar(" + std::to_string(std::max(255, longest)) + ")";
    return type;
}

QVariant rawValue(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, col)),
                                          sqlite3_column_bytes(s, col)));
    default:
        return QVariant();
    }
}

// A stored value in the form the payload writer takes for the column's type.
QVariant typedValue(const core::FieldDef &f, QVariant v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (f.dataType) {
    case core::DataType::Boolean:
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed().toLower();
            return QVariant(!(t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false")));
        }
        return QVariant(v.toDouble() != 0.0);
    case core::DataType::Int32:
    case core::DataType::Int64: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case core::DataType::Double:
    case core::DataType::FmtBCD:
    case core::DataType::Currency: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case core::DataType::Date:
    case core::DataType::DateTime: {
        const auto dt = SqlFunctions::parse(v.toString().toStdString());
        if (!dt)
            return QVariant();
        const QDate date(dt->year, dt->month, dt->day);
        if (f.dataType == core::DataType::Date)
            return QVariant(date);
        return QVariant(QDateTime(date, QTime(dt->hour, dt->minute, dt->second)));
    }
    case core::DataType::Time: {
        const QTime t = QTime::fromString(v.toString(), Qt::ISODate);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case core::DataType::Blob:
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(v.toString().toUtf8());
    default:
        return v.typeId() == QMetaType::QString ? v : QVariant(v.toString());
    }
}

} // namespace

std::string Payload::fromStatement(Statement &s, int *rowCount, const Hints &hints)
{
    sqlite3_stmt *st = s.get();
    const int n = sqlite3_column_count(st);
    std::vector<std::string> names(n), decls(n);
    bool allTyped = true;
    for (int i = 0; i < n; ++i) {
        names[i] = sqlite3_column_name(st, i);
        const char *d = sqlite3_column_decltype(st, i);
        if (d) {
            decls[i] = d;
        } else if (auto it = hints.find(lower(names[i])); it != hints.end()) {
            decls[i] = it->second;
        } else {
            allTyped = false;
        }
    }
    core::DataSetPayloadWriter writer(QStringLiteral("T"));
    QList<core::FieldDef> fields;
    int rows = 0;
    QVariantList row;
    row.resize(n);
    if (allTyped) {
        for (int i = 0; i < n; ++i)
            fields.push_back(fieldFor(names[i], decls[i]));
        writer.begin(fields);
        while (s.step()) {
            for (int i = 0; i < n; ++i)
                row[i] = typedValue(fields[i], rawValue(st, i));
            writer.addRow(row);
            ++rows;
        }
    } else {
        // Computed columns without a declared type: their values decide.
        std::vector<QVariantList> buffered;
        while (s.step()) {
            for (int i = 0; i < n; ++i)
                row[i] = rawValue(st, i);
            buffered.push_back(row);
        }
        for (int i = 0; i < n; ++i)
            fields.push_back(fieldFor(names[i], decls[i].empty() ? inferred(buffered, i) : decls[i]));
        writer.begin(fields);
        for (QVariantList &r : buffered) {
            for (int i = 0; i < n; ++i)
                r[i] = typedValue(fields[i], r[i]);
            writer.addRow(r);
            ++rows;
        }
    }
    if (rowCount)
        *rowCount = rows;
    const QByteArray out = writer.finish();
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}

} // namespace server
