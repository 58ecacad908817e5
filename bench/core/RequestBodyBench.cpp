// Serialising a request body: the head and 1,000 Chinese texts, with every
// character outside printable ASCII written as a \u escape. Reported as MB/s of
// body bytes written; nlohmann's ASCII dump of the same pairs runs beside it
// for comparison.
#include "core/JsonBody.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

namespace {

// Times how fast a request body of three head fields and 1,000 texts is built and serialised, once
// with core::JsonBody and once with nlohmann. Both benchmarks take their texts from ChineseTexts
// and prepare keys and values before the loop, so only building and writing the body is timed.
// Each adds up the bytes it really wrote and reports the total as throughput.
constexpr int kTexts = 1000;

QStringList ChineseTexts()
{
    static const QString words[] = {QStringLiteral("收款收据"), QStringLiteral("北京市朝阳区建国路"),
                                    QStringLiteral("办公用品：签字笔 0.5mm"), QStringLiteral("张三（财务部）"),
                                    QStringLiteral("备注：\"加急\"\n第二行")};
    QStringList texts;
    texts.reserve(kTexts);
    // The index makes each text distinct: i = 7 takes words[2] and appends 7. The fifth entry
    // holds quotes and a line break, so characters that JSON must escape occur as well.
    for (int i = 0; i < kTexts; ++i)
        texts.append(words[i % 5] + QString::number(i));
    return texts;
}

void BM_JsonBody_ChineseTexts(benchmark::State &state)
{
    const QStringList texts = ChineseTexts();
    QStringList keys;
    for (int i = 0; i < kTexts; ++i)
        keys.append(QStringLiteral("text") + QString::number(i));
    qint64 bytes = 0;
    for (auto _ : state) {
        core::JsonBody body;
        body.addString(QStringLiteral("loginflag"), QStringLiteral("0"))
            .addNumber(QStringLiteral("accountid"), 1)
            .addNumber(QStringLiteral("opid"), 2);
        for (int i = 0; i < kTexts; ++i)
            body.addString(keys.at(i), texts.at(i));
        const QByteArray out = body.toBytes();
        benchmark::DoNotOptimize(out.constData());
        bytes += out.size();
    }
    state.SetBytesProcessed(bytes);
    // The bodies of all iterations are identical, so this average is the exact size of one.
    state.counters["body_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JsonBody_ChineseTexts);

void BM_NlohmannAsciiDump_ChineseTexts(benchmark::State &state)
{
    const QStringList texts = ChineseTexts();
    std::vector<std::string> keys;
    std::vector<std::string> values;
    for (int i = 0; i < kTexts; ++i) {
        // nlohmann works on UTF-8 std::string, so the conversion from QString is done here,
        // outside the timing.
        keys.push_back("text" + std::to_string(i));
        values.push_back(texts.at(i).toStdString());
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        // ordered_json keeps insertion order, like a body written field by field. It finds a key
        // by scanning the earlier ones, so adding 1,000 keys costs some 500,000 comparisons, and
        // these are timed too.
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["loginflag"] = "0";
        body["accountid"] = 1;
        body["opid"] = 2;
        for (int i = 0; i < kTexts; ++i)
            body[keys[i]] = values[i];
        const std::string out = body.dump(-1, ' ', true);
        benchmark::DoNotOptimize(out.data());
        bytes += static_cast<qint64>(out.size());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_NlohmannAsciiDump_ChineseTexts);

} // namespace
