// The reference server on loopback: page reads of 100 rows from a 100,000-row
// customer table by 1, 4 and 16 client threads, the same while another client
// writes elsewhere once a second, and one full read of that table. Beside
// them the floor: the sqlite3 command line running the same page query in as
// many processes, and the full read's statement.

#include "BenchCustomers.h"
#include "Database.h"
#include "Statement.h"
#include "Passwords.h"
#include "ReceiptServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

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
        token = srv->openSession(1, 1);
    }
    std::string token;
    httplib::Headers headers() const { return {{"Authorization", "Bearer " + token}}; }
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

// The floor of the page reads: one sqlite3 process per client thread runs,
// 300 times, the statement the server runs for a page once it knows the
// page's keys (the same view, the page's 100 keys in the order of the sort),
// its rows printed to /dev/null. The command that does it for one thread.
constexpr int kFloorQueries = 300;

std::string FloorCommand(BenchServer &bs, int threadIndex)
{
    const std::string db = bs.dir.path().toStdString() + "/account1.db";
    const std::string script = bs.dir.path().toStdString() + "/floor" + std::to_string(threadIndex) + ".sql";
    std::vector<long long> keys;
    server::Connection c = bs.srv->database().account(1);
    server::Statement s = c.prepare("SELECT a.companyid FROM v_aa_companylist a WHERE 1=1 and a.useflag=0 ORDER BY companyid asc");
    while (s.step())
        keys.push_back(s.integer(0));
    std::ofstream out(script);
    for (int i = 0; i < kFloorQueries; ++i) {
        const size_t page = static_cast<size_t>((threadIndex * 211 + i) % 1000);
        std::string in, rank;
        for (size_t k = page * 100; k < std::min(keys.size(), page * 100 + 100); ++k) {
            in += (in.empty() ? "" : ",") + std::to_string(keys[k]);
            rank += " WHEN " + std::to_string(keys[k]) + " THEN " + std::to_string(k);
        }
        out << "SELECT * FROM v_aa_companylist a WHERE a.companyid IN (" << in << ") ORDER BY CASE a.companyid"
            << rank << " END;\n";
    }
    return "sqlite3 -batch -readonly " + db + " < " + script + " > /dev/null";
}

// The reads per second of every client thread of one run, and of as many
// sqlite3 processes around them: the floor in the same run, on the machine
// as it is at that moment.
struct ThroughputTally
{
    std::mutex mutex;
    std::condition_variable allIn;
    int threads = 0;
    int arrived = 0;
    double reads = 0;
    double floorReads = 0;
};

void ReadPages(benchmark::State &state, bool againstFloor)
{
    BenchServer &bs = Server();
    static std::shared_ptr<ThroughputTally> tally;
    // Before the loop, whose start all threads wait for: the others see it.
    if (againstFloor && state.thread_index() == 0) {
        tally = std::make_shared<ThroughputTally>();
        tally->threads = static_cast<int>(state.threads());
    }
    const std::string floorCommand = againstFloor ? FloorCommand(bs, static_cast<int>(state.thread_index())) : std::string();
    // The floor for about a second, by every thread at once (right before the
    // reads and right after them, so that a change of the machine's load
    // weighs on both alike). A thread that failed still reports (nothing), so
    // that the others do not wait for it.
    int floorQueries = 0;
    double floorSeconds = 0;
    auto runFloor = [&] {
        const auto floorStart = std::chrono::steady_clock::now();
        double elapsed = 0;
        while (!state.error_occurred() && elapsed < 1.0) {
            if (std::system(floorCommand.c_str()) != 0) {
                state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
                break;
            }
            floorQueries += kFloorQueries;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
        }
        floorSeconds += elapsed;
    };
    if (againstFloor)
        runFloor();
    httplib::Client client("127.0.0.1", bs.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true); // as libcurl, the client's HTTP library, does by default
    client.set_read_timeout(60, 0);
    int page = 1 + static_cast<int>(state.thread_index()) * 211;
    size_t bytes = 0;
    auto start = std::chrono::steady_clock::time_point();
    for (auto _ : state) {
        if (start == std::chrono::steady_clock::time_point())
            start = std::chrono::steady_clock::now();
        auto res = client.Post("/QVXSrv/8.2/TServerMethods1/AA_GetPackData/", bs.headers(), PackBody(1, page), "application/json");
        if (!res || res->body.find(R"("datacount":100000)") == std::string::npos) {
            state.SkipWithError("page read failed");
            break;
        }
        bytes += res->body.size();
        page = page % 1000 + 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.counters["reply_bytes"] = benchmark::Counter(static_cast<double>(bytes) / std::max<int64_t>(1, state.iterations()),
                                                       benchmark::Counter::kAvgThreads);
    if (!againstFloor)
        return;
    runFloor();
    std::unique_lock lock(tally->mutex);
    tally->reads += seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
    tally->floorReads += floorSeconds > 0 ? floorQueries / floorSeconds : 0;
    if (++tally->arrived == tally->threads)
        tally->allIn.notify_all();
    tally->allIn.wait(lock, [] { return tally->arrived == tally->threads; });
    // Every thread reports the same totals; averaged, they stay as they are.
    const double ratio = tally->floorReads > 0 ? tally->reads / tally->floorReads : 0;
    state.counters["throughput_ratio"] = benchmark::Counter(ratio, benchmark::Counter::kAvgThreads);
    state.counters["floor_reads_per_s"] = benchmark::Counter(tally->floorReads, benchmark::Counter::kAvgThreads);
}

// Page reads against their floor: the counter throughput_ratio is the reads
// per second of all client threads divided by those of as many sqlite3
// processes right before and after them.
void BM_PageRead(benchmark::State &state)
{
    ReadPages(state, true);
}
BENCHMARK(BM_PageRead)->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->MinTime(3.0);

// Page reads while another client saves a product once a second: a write to
// another table must not make the readers compute their page orders again.
void BM_PageReadWithWrites(benchmark::State &state)
{
    BenchServer &bs = Server();
    std::atomic<bool> stop{false};
    std::thread writer;
    if (state.thread_index() == 0) {
        writer = std::thread([&] {
            httplib::Client client("127.0.0.1", bs.port);
            for (int i = 0; !stop; ++i) {
                const std::string body = R"({"loginflag":"0","accountid":1,"opid":1,"tbname":"aa_goods","fldname":"tablecode,name","fldcontent":"'W)" +
                                         std::to_string(i) + "','W" + std::to_string(i) +
                                         R"('","condition":"1=0","repeat":"x","tbid":"goodsid","billflag":0,"billid":0,"referbillid":0})";
                client.Post("/QVXSrv/8.2/TServerMethods1/AA_Insert1/", body, "application/json");
                for (int k = 0; k < 10 && !stop; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ReadPages(state, false);
    stop = true;
    if (writer.joinable())
        writer.join();
}
BENCHMARK(BM_PageReadWithWrites)->Threads(4)->UseRealTime()->MinTime(3.0);

// The floor alone, as the page reads measure it.
void BM_Sqlite3Floor(benchmark::State &state)
{
    BenchServer &bs = Server();
    const std::string command = FloorCommand(bs, static_cast<int>(state.thread_index()));
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFloorQueries);
}
BENCHMARK(BM_Sqlite3Floor)->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->MinTime(3.0);

// One full read of the table, and in the same iterations its floor: the
// sqlite3 command line printing the same rows of the same statement to
// /dev/null. The reply is read and counted, not kept, as the floor's output is
// not: the time is the server's and the transfer's, not the client's copying.
// Reported time: the server's; counters: the floor and the ratio.
void BM_FullRead(benchmark::State &state)
{
    BenchServer &bs = Server();
    httplib::Client client("127.0.0.1", bs.port);
    client.set_read_timeout(120, 0);
    client.set_tcp_nodelay(true);
    const std::string db = bs.dir.path().toStdString() + "/account1.db";
    const std::string floorCommand =
        "sqlite3 -batch -readonly " + db +
        " 'SELECT * FROM v_aa_companylist a WHERE 1=1 and a.useflag=0 ORDER BY companyid asc' > /dev/null";
    // The head and the tail of the reply are kept for the checks.
    constexpr size_t kEnds = 256;
    std::string head, tail;
    size_t bytes = 0, payload = 0;
    httplib::Request req;
    req.method = "POST";
    req.path = "/QVXSrv/8.2/TServerMethods1/AA_GetPackData/";
    req.headers = bs.headers();
    req.set_header("Content-Type", "application/json");
    req.body = PackBody(0, 1);
    req.content_receiver = [&](const char *data, size_t n, uint64_t, uint64_t) {
        if (head.size() < kEnds)
            head.append(data, std::min(n, kEnds - head.size()));
        if (n >= kEnds) {
            tail.assign(data + n - kEnds, kEnds);
        } else {
            tail.append(data, n);
            if (tail.size() > kEnds)
                tail.erase(0, tail.size() - kEnds);
        }
        bytes += n;
        return true;
    };
    double server = 0, floor = 0;
    for (auto _ : state) {
        head.clear();
        tail.clear();
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        auto res = client.send(req);
        const auto end = std::chrono::steady_clock::now();
        if (!res || res->status != 200) {
            state.SkipWithError("full read failed");
            break;
        }
        // The reply is checked without parsing it: the time is the server's
        // and the transfer's, not a JSON reader's.
        const size_t from = head.find(R"("datacontent":")");
        const size_t to = tail.rfind(R"(","datapage":)");
        if (from == std::string::npos || to == std::string::npos ||
            tail.find(R"("datacount":100000)") == std::string::npos) {
            state.SkipWithError("wrong reply");
            break;
        }
        payload = bytes - (tail.size() - to) - (from + 15);
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        server += seconds;
        const auto floorStart = std::chrono::steady_clock::now();
        if (std::system(floorCommand.c_str()) != 0) {
            state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
            break;
        }
        floor += std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.counters["payload_base64_bytes"] = static_cast<double>(payload);
    state.counters["sqlite3_ms"] = floor * 1000 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["ratio_to_sqlite3"] = floor > 0 ? server / floor : 0;
}
BENCHMARK(BM_FullRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
