// The reference server on loopback: page reads of 100 rows from a 100,000-row
// customer table by 4 client threads, and one full read of that table.

#include "BenchCustomers.h"
#include "Database.h"
#include "Passwords.h"
#include "ReceiptServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string_view>

namespace {

constexpr int kCustomers = 100000;

struct BenchServer
{
    QTemporaryDir dir;
    std::unique_ptr<server::ReceiptServer> srv;
    int port = 0;

    BenchServer()
    {
        server::ServerOptions options;
        options.dataFolder = dir.path().toStdString();
        options.port = 0;
        srv = std::make_unique<server::ReceiptServer>(options);
        srv->open(); // one account set with its administrator
        server::Connection c = srv->database().account(1);
        benchdata::AddCustomers(c, kCustomers);
        port = srv->start();
    }
};

BenchServer &Server()
{
    static BenchServer instance;
    return instance;
}

std::string PackBody(int flag, int page)
{
    return R"({"loginflag":"0","accountid":1,"opid":1,"flag":)" + std::to_string(flag) +
           R"(,"tablename":"v_aa_companylist a","fldname":"*","sort":"companyid asc","curpage":)" +
           std::to_string(page) + R"(,"condition":"1=1 and a.useflag=0"})";
}

void BM_PageRead(benchmark::State &state)
{
    BenchServer &bs = Server();
    httplib::Client client("127.0.0.1", bs.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true); // as libcurl, the client's HTTP library, does by default
    client.set_read_timeout(60, 0);
    int page = 1 + static_cast<int>(state.thread_index()) * 211;
    size_t bytes = 0;
    for (auto _ : state) {
        auto res = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", PackBody(1, page), "application/json");
        if (!res || res->body.find(R"("datacount":100000)") == std::string::npos) {
            state.SkipWithError("page read failed");
            break;
        }
        bytes += res->body.size();
        page = page % 1000 + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = benchmark::Counter(static_cast<double>(bytes) / std::max<int64_t>(1, state.iterations()));
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageRead)->Threads(4)->UseRealTime()->MinTime(3.0);

void BM_FullRead(benchmark::State &state)
{
    BenchServer &bs = Server();
    httplib::Client client("127.0.0.1", bs.port);
    client.set_read_timeout(120, 0);
    client.set_tcp_nodelay(true);
    size_t bytes = 0, payload = 0;
    for (auto _ : state) {
        auto res = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", PackBody(0, 1), "application/json");
        if (!res) {
            state.SkipWithError("full read failed");
            break;
        }
        // The reply is checked without parsing it: the time is the server's
        // and the transfer's, not a JSON reader's.
        bytes = res->body.size();
        const std::string_view body = res->body;
        const size_t start = body.find(R"("datacontent":")");
        const size_t end = start == std::string_view::npos ? start : body.find('"', start + 15);
        if (end == std::string_view::npos || body.find(R"("datacount":100000)") == std::string_view::npos) {
            state.SkipWithError("wrong reply");
            break;
        }
        payload = end - (start + 15);
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.counters["payload_base64_bytes"] = static_cast<double>(payload);
}
BENCHMARK(BM_FullRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
