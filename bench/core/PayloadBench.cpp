// Loading a large data-set payload into a memory table, beside the two general
// JSON parsers at hand parsing the same document.
#include "core/DataSetPayload.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

namespace
{

// Builds one data-set document of 100,000 rows in memory and times five ways of consuming it: the
// full load from Base64, the load from plain JSON, the Base64 step alone, and a bare parse by
// QJsonDocument and by nlohmann. BigPayload makes the document at its first call, and the
// benchmarks share it read-only, fetching it before their timed loops. SetRates then reports each
// of them against the same JSON size and row count, so the figures can be compared directly.
constexpr int Rows = 100000;

// The same document in two forms, so a benchmark can start before or after the Base64 step.
struct Payload {
    QByteArray json;
    QByteArray base64;
};

// 100,000 rows of 20 columns: 7 texts (Chinese), 5 integers, 5 decimals, 3 date-times.
const Payload &BigPayload()
{
    // The lambda runs once, at the first call, and its result stays for the rest of the program.
    // The fixed seed and base date give the same rows in every run.
    static const Payload payload = [] {
        using core::FieldDef;
        using core::FieldKind;
        QList<FieldDef> fields;
        const char *texts[] = {"billcode", "companyname", "goodsname", "goodsmodal",
                               "unitname", "adr",         "remark"};
        const char *ints[] = {"saledetailid", "saleid", "goodsid", "companyid", "billstate"};
        const char *decimals[] = {"qty", "price", "amt", "costprice", "profit"};
        const char *dates[] = {"billdate", "postdate", "auditdate"};
        // These four loops fix the column order. The values streamed into row further down must
        // follow it: texts, integers, decimals, date-times.
        for (const char *n : texts)
            fields.append(FieldDef{QString::fromLatin1(n), FieldKind::WideText, 100});
        for (const char *n : ints)
            fields.append(FieldDef{QString::fromLatin1(n), FieldKind::Int32});
        for (const char *n : decimals)
            fields.append(FieldDef{QString::fromLatin1(n), FieldKind::LongDecimal, 0, 18, 4});
        for (const char *n : dates)
            fields.append(FieldDef{QString::fromLatin1(n), FieldKind::DateTime});

        const QStringList companies = {
            QStringLiteral("北京宏达商贸有限公司"), QStringLiteral("上海新世纪文具店"),
            QStringLiteral("广州市天河区鸿运批发部"), QStringLiteral("成都锦江物业管理处")};
        const QStringList goods = {QStringLiteral("得力中性笔0.5mm黑色"), QStringLiteral("晨光A4复印纸70g"),
                                   QStringLiteral("收款收据二联"), QStringLiteral("订书机12号")};
        const QStringList units = {QStringLiteral("支"), QStringLiteral("包"), QStringLiteral("本"),
                                   QStringLiteral("个")};
        const QDateTime base(QDate(2023, 1, 1), QTime(8, 0));
        core::DataSetPayloadWriter writer(QStringLiteral("ss_saledetail"));
        writer.begin(fields);
        QVariantList row;
        quint32 seed = 12345;
        // A linear congruential step that wraps modulo 2^32. The comma operator stores the new
        // seed first, then yields 20 of its bits, 0 to 1048575. Seed 12345 becomes 3554416254 and
        // yields 252950, so row 0 takes companies[252950 % 4], entry 2.
        auto rnd = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFF; };
        for (int i = 0; i < Rows; ++i) {
            row.clear();
            // Row 42 gets the code SK2023000042. The remark is null unless i is a multiple of 3,
            // so nulls are part of the load.
            row << QStringLiteral("SK2023%1").arg(i, 6, 10, QLatin1Char('0')) << companies[rnd() % 4]
                << goods[rnd() % 4] << QStringLiteral("型号-%1").arg(rnd() % 1000) << units[rnd() % 4]
                << QStringLiteral("朝阳区建国路%1号").arg(rnd() % 200)
                << (i % 3 ? QVariant() : QVariant(QStringLiteral("备注：加急")));
            // Five consecutive rows share a saleid: i = 0 to 4 give 1, and i = 7 gives detail 8 of
            // sale 2.
            row << i + 1 << i / 5 + 1 << int(rnd() % 5000) << int(rnd() % 800) << int(rnd() % 3);
            const double qty = double(rnd() % 100 + 1);
            const double price = double(rnd() % 100000) / 100.0;
            // Quantity 10 at price 50 gives amount 500, cost price 40 and profit 100.
            row << qty << price << qty * price << price * 0.8 << qty * price * 0.2;
            const QDateTime when = base.addSecs(qint64(i) * 37);
            row << when << when.addSecs(60) << when.addDays(1);
            writer.addRow(row);
        }
        Payload p;
        p.json = writer.finishDocument();
        p.base64 = p.json.toBase64();
        return p;
    }();
    return payload;
}

// Call it after the timed loop, when the iteration count is final. jsonBytes is the size of one
// document.
void SetRates(benchmark::State &state, qint64 jsonBytes)
{
    state.SetBytesProcessed(state.iterations() * jsonBytes);
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * Rows, benchmark::Counter::kIsRate);
}

// The whole load of a reply's `datacontent`: Base64 decode, parse, fill.
void BM_LoadDataSetPayload(benchmark::State &state)
{
    const Payload &p = BigPayload();
    for (auto _ : state) {
        // A fresh table in each iteration, so its construction and destruction are timed along
        // with the load.
        core::MemTable table;
        if (!core::LoadDataSetPayload(p.base64, table))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(table.rowCount());
    }
    SetRates(state, p.json.size());

    // Memory of the loaded table: its own accounting and the heap it really holds.
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd; // small blocks and mapped large ones
    };
    // Taken once the payload exists, so the difference below leaves the payload out. The table
    // object is itself on the heap and still alive at the second reading, so it is counted in
    // full.
    const size_t before = heap();
    auto table = std::make_unique<core::MemTable>();
    core::LoadDataSetPayload(p.base64, *table);
    const size_t after = heap();
    state.counters["json_MB"] = double(p.json.size()) / 1e6;
    state.counters["table_MB"] = double(table->bytesUsed()) / 1e6;
    state.counters["heap_MB"] = double(after - before) / 1e6;
    state.counters["heap/json"] = double(after - before) / double(p.json.size());
}
BENCHMARK(BM_LoadDataSetPayload)->Unit(benchmark::kMillisecond);

// Parse and fill only, from the decoded document.
void BM_LoadDataSetDocument(benchmark::State &state)
{
    const Payload &p = BigPayload();
    for (auto _ : state) {
        // The table's lifetime is timed here too, as in BM_LoadDataSetPayload, so the gap between
        // the two is roughly the decoding step.
        core::MemTable table;
        core::LoadDataSetDocument(p.json, table);
        benchmark::DoNotOptimize(table.rowCount());
    }
    SetRates(state, p.json.size());
}
BENCHMARK(BM_LoadDataSetDocument)->Unit(benchmark::kMillisecond);

// The rate counts decoded JSON bytes, not the Base64 text, which is a third longer.
void BM_DecodeBase64(benchmark::State &state)
{
    const Payload &p = BigPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(core::DecodePayloadBase64(p.base64).size());
    SetRates(state, p.json.size());
}
BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMillisecond);

// Builds and frees the whole document tree in each iteration, but fills no table.
void BM_QJsonDocumentParse(benchmark::State &state)
{
    const Payload &p = BigPayload();
    for (auto _ : state) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(p.json, &error);
        if (error.error != QJsonParseError::NoError)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.isObject());
    }
    SetRates(state, p.json.size());
}
BENCHMARK(BM_QJsonDocumentParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State &state)
{
    const Payload &p = BigPayload();
    for (auto _ : state) {
        // parse throws on malformed input by default, so no error check follows.
        const nlohmann::json doc =
            nlohmann::json::parse(p.json.constData(), p.json.constData() + p.json.size());
        benchmark::DoNotOptimize(doc.is_object());
    }
    SetRates(state, p.json.size());
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

} // namespace
