// The analytics front, its JSON Lines file sink, the outbox in the progress file and the
// HTTP sink against a collector on the loopback interface (tests/support/http_collector.h):
// a collector that is down, that answers 5xx, that holds a request, and a backlog left for
// the next run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/core/trace.h"
#include "platform/services/analytics.h"
#include "platform/services/analytics_file.h"
#include "platform/services/analytics_http.h"
#include "platform/store/outbox.h"
#include "platform/store/store.h"
#include "support/http_collector.h"
#include "support/node_skip.h"

using namespace convoy;
using namespace convoy::analytics;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A folder named after the process and the running test, so neither parallel processes nor other
// tests share it. It must be made inside a test, because current_test_info() is null outside one.
// Declare it before whatever opens files in it, so that it is destroyed last. The destructor uses
// the error_code form because an exception leaving a destructor ends the program.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("convoy-analytics-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// One JSON value per line. A malformed line throws and so fails the test, while a file that does
// not exist gives an empty list.
std::vector<json> readLines(const fs::path& p) {
    std::vector<json> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(json::parse(l));
    return out;
}

// Waits (bounded) for a condition the sender thread brings about; the checks come after it.
template <class F>
bool eventually(F f, double seconds = 10) {
    // The steady clock is not moved by changes to the system time, so the wait keeps its length.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline: if this thread was held up past the end, a condition that
    // has come true in the meantime still counts.
    return f();
}

// Retry waits of 0.02 to 0.1 s are small beside the 10 s that eventually() allows, so several
// refused requests fit into one wait.
HttpSinkSettings quick(const std::string& url) {
    HttpSinkSettings s;
    s.url = url;
    s.firstRetrySeconds = 0.02;
    s.maxRetrySeconds = 0.1;
    s.closeWaitSeconds = 3;
    return s;
}

// A front with one HTTP sink over the outbox in `file`, polled like the runner does.
struct HttpFront {
    Analytics front;
    // A sink that cannot be made is reported with its reason. EXPECT is used because ASSERT
    // returns a value on failure, which a constructor may not do.
    explicit HttpFront(const fs::path& file, HttpSinkSettings settings) {
        std::string error;
        auto sink = makeHttpSink(Outbox::open(file), std::move(settings), &error);
        EXPECT_TRUE(sink) << error;
        front.addSink(std::move(sink));
    }
    // The range is half open: levels(1, 31) reports Level 1 to Level 30, each with its own number
    // as the score.
    void levels(int from, int to) {
        for (int i = from; i < to; ++i) front.progression(Status::Complete, "Level " + std::to_string(i), i);
    }
};

// A report without a name becomes an empty string here, so it shows up in the comparison of lists
// instead of throwing.
std::vector<std::string> names(const std::vector<json>& reports) {
    std::vector<std::string> out;
    for (const json& r : reports) out.push_back(r.value("name", ""));
    return out;
}

// The names that levels() reports for the same pair of numbers, in the same order.
std::vector<std::string> levelNames(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("Level " + std::to_string(i));
    return out;
}

}  // namespace

TEST(AnalyticsFront, EachReportIsATraceLineAndOneObjectForEverySink) {
    // One call on the front, the exact object that the sinks must write for it, and the type of
    // the trace line it must leave.
    struct Case {
        std::function<void(Analytics&)> call;
        std::string json;
        std::string traceType;
    };
    const Case cases[] = {
        {[](Analytics& a) { a.initialise(); }, R"({"t":0,"service":"progression","op":"init"})", "analytics.init"},
        {[](Analytics& a) { a.progression(Status::Start, "World1"); },
         R"({"t":0,"service":"progression","op":"progress","status":"start","name":"World1"})", "analytics.progression"},
        {[](Analytics& a) { a.progression(Status::Complete, "Level 4", 9); },
         R"({"t":0,"service":"progression","op":"progress","status":"complete","name":"Level 4","score":9})",
         "analytics.progression"},
        {[](Analytics& a) { a.event("level_start"); }, R"({"t":0,"service":"events","op":"event","name":"level_start"})",
         "analytics.event"},
        {[](Analytics& a) { a.flush(); }, R"({"t":0,"service":"events","op":"flush"})", "analytics.flush"},
        {[](Analytics& a) { a.event("a \"quoted\"\nname"); },
         R"({"t":0,"service":"events","op":"event","name":"a \"quoted\"\nname"})", "analytics.event"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const fs::path file = dir.path / "a.jsonl";
        // Only a.jsonl is cleared between the cases. b.jsonl collects a line from each of them,
        // which the last check counts.
        fs::remove(file);
        // Capturing starts before the front exists and is read after it is gone, so it covers the
        // front's whole life. Of the captured text only the first line is compared.
        Trace::instance().captureToMemory();
        {
            // The inner scope destroys the front and its sinks before the file is read back.
            Analytics front;
            front.addSink(makeFileSink(file));
            front.addSink(makeFileSink(dir.path / "b.jsonl"));
            c.call(front);
        }
        const std::string trace = Trace::instance().captured();
        Trace::instance().close();
        const auto lines = readLines(file);
        ASSERT_EQ(lines.size(), 1u);
        // Parsed objects are compared, so key order and spacing do not count. The case with a
        // newline in its name also needs that newline escaped, or the file would hold more than
        // one line.
        EXPECT_EQ(lines[0], json::parse(c.json));
        const json t = json::parse(trace.substr(0, trace.find('\n')));
        EXPECT_EQ(t["type"], c.traceType);
        EXPECT_EQ(t["service"], lines[0]["service"]);
        // The empty default lets both sides lack the member: an init line has no name in either
        // place.
        EXPECT_EQ(t.value("name", ""), lines[0].value("name", ""));
        EXPECT_EQ(t.value("status", ""), lines[0].value("status", ""));
    }
    EXPECT_EQ(readLines(dir.path / "b.jsonl").size(), std::size(cases));  // appended, never truncated
}

TEST(AnalyticsFile, AFileThatCannotBeOpenedIsOneErrorAndNoSink) {
    TempDir dir;
    std::string error;
    // The parent folders do not exist, and the error has to name the file.
    EXPECT_EQ(makeFileSink(dir.path / "no" / "such" / "folder.jsonl", &error), nullptr);
    EXPECT_NE(error.find("folder.jsonl"), std::string::npos);
    EXPECT_EQ(makeFileSink(dir.path, &error), nullptr);  // a folder in its place
    EXPECT_FALSE(error.empty());
}

TEST(Outbox, KeepsMessagesInOrderAcrossReopeningAndLeavesTheStoreItsOwn) {
    TempDir dir;
    const fs::path file = dir.path / "progress.sqlite";
    {
        auto store = Store::open(file);
        store->setInt("AvailableMoney", 120);
        store->setString("MarketLevel", "Level 2");
    }
    // Pasted into an SQL statement, this text would end the quoted literal. Coming back unchanged,
    // and being removable by the same text, shows that ids travel as data.
    const std::string hostile = "x'); DROP TABLE kv; --";
    {
        auto box = Outbox::open(file);
        // "b" goes in before "a", so insertion order and alphabetical order differ and pending()
        // can be seen to follow the first.
        box->add("b", R"({"n":1})");
        box->add("a", R"({"n":2})");
        box->add(hostile, "{\"n\":3}");
        box->add("a", "a repeat keeps the first body");
        EXPECT_EQ(box->count(), 3u);
    }
    {
        std::string warning;
        auto store = Store::open(file, &warning);
        EXPECT_EQ(warning, "");  // the outbox table is no reason to put the file aside
        EXPECT_EQ(store->getInt("AvailableMoney"), 120);
        EXPECT_EQ(store->getString("MarketLevel"), "Level 2");
        auto box = Outbox::open(file);
        const auto pending = box->pending();
        ASSERT_EQ(pending.size(), 3u);
        EXPECT_EQ(pending[0].id, "b");
        EXPECT_EQ(pending[1].id, "a");
        EXPECT_EQ(pending[1].body, R"({"n":2})");
        EXPECT_EQ(pending[2].id, hostile);
        // An id that was never added is passed over and does not stop the others: three messages
        // less two leaves one.
        box->remove({"a", hostile, "never added"});
        ASSERT_EQ(box->pending().size(), 1u);
        EXPECT_EQ(box->pending()[0].id, "b");
        store->eraseAll();  // erasing the saved progress leaves the outbox alone
        EXPECT_EQ(box->count(), 1u);
    }
}

TEST(AnalyticsHttp, EveryReportArrivesOnceWithAUniqueIdAndLeavesTheOutbox) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    collector.start();
    const fs::path file = dir.path / "progress.sqlite";
    {
        HttpFront f(file, quick(collector.url()));
        f.levels(1, 31);
        // There is no poll() in this test, so close() alone has to see all 30 reports delivered
        // and taken out of the outbox.
        f.front.close();
    }
    // With false the list also holds batches that the collector answered with an error, so exactly
    // 30 means nothing was sent a second time.
    const auto got = collector.reports(false);
    EXPECT_TRUE(collector.badRequests().empty()) << testing::PrintToString(collector.badRequests());
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(names(got), levelNames(1, 31));
    std::set<std::string> ids;
    for (const json& r : got) {
        ids.insert(r["id"].get<std::string>());
        EXPECT_EQ(r["op"], "progress");
        EXPECT_EQ(r["status"], "complete");
    }
    EXPECT_EQ(ids.size(), 30u);
    // Counting starts at Level 1, so index 4 is Level 5 with the score 5.
    EXPECT_EQ(got[4]["score"], 5);
    EXPECT_EQ(Outbox::open(file)->count(), 0u);
}

TEST(AnalyticsHttp, ACollectorDownForTheFirstHalfGetsEverythingOnceItIsUp) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    // Started once only to get a port, then stopped. The number is kept so that the collector can
    // come back later at the address the sink already has.
    const int port = collector.start();
    collector.stop();  // down: connections are refused
    const fs::path file = dir.path / "progress.sqlite";
    {
        HttpFront f(file, quick("http://127.0.0.1:" + std::to_string(port) + "/collect"));
        f.levels(1, 21);
        // Each report is in the outbox when the call has returned.
        EXPECT_EQ(Outbox::open(file)->count(), 20u);
        f.front.poll();
        collector.start(port);
        f.levels(21, 41);
        // The 20 reports made while the collector was down and the 20 made since.
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 40; }));
        // The main thread takes the delivered ones out, once the sender has read the answer
        // (the collector may have the reports a moment before that).
        EXPECT_TRUE(eventually([&] {
            f.front.poll();
            return Outbox::open(file)->count() == 0u;
        }));
        f.front.close();
    }
    // The backlog arrives ahead of the newer reports, in the order of the calls, and the next
    // check shows no repeats: a refused connection delivered nothing.
    EXPECT_EQ(names(collector.unique()), levelNames(1, 41));
    EXPECT_EQ(collector.reports().size(), 40u);
}

TEST(AnalyticsHttp, ServerErrorsAreRetriedUntilA2xxAndTheCollectorDropsRepeatsById) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    // 503 and 500 for the first four requests; the fifth is taken but its answer never comes
    // (the line is cut), so the same batch comes again and the collector has it twice.
    collector.setPolicy([](int n) { return n < 2 ? 503 : n < 4 ? 500 : n == 4 ? testsupport::HttpCollector::kCutLine : 200; });
    collector.start();
    const fs::path file = dir.path / "progress.sqlite";
    {
        HttpFront f(file, quick(collector.url()));
        f.levels(1, 11);
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 10; }));
        f.front.close();
    }
    // Requests 0 to 4 all end without a 2xx that the sender can read, so at least a sixth is
    // needed.
    EXPECT_GE(collector.requests(), 6);
    EXPECT_GT(collector.reports(false).size(), collector.reports().size());  // the refused batches arrived too
    EXPECT_GT(collector.reports().size(), 10u);  // and the cut one was taken, then taken again
    EXPECT_EQ(names(collector.unique()), levelNames(1, 11));
    EXPECT_EQ(Outbox::open(file)->count(), 0u);
}

TEST(AnalyticsHttp, AnOfflineRunLeavesItsBacklogWhichTheNextRunSends) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    const int port = collector.start();
    collector.stop();
    const fs::path file = dir.path / "progress.sqlite";
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/collect";
    {
        HttpSinkSettings s = quick(url);
        // The collector stays down for this whole run, so the wait at closing can only run out;
        // 0.2 s in place of 3 keeps that short.
        s.closeWaitSeconds = 0.2;
        HttpFront f(file, s);
        f.levels(1, 6);
        f.front.close();
    }
    ASSERT_EQ(Outbox::open(file)->count(), 5u);
    collector.start(port);
    {
        HttpFront f(file, quick(url));
        f.levels(6, 9);
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 8; }));
        f.front.close();
    }
    // The backlog first, then the new run's reports; ids of the two runs never meet.
    const auto got = collector.unique();
    EXPECT_EQ(names(got), levelNames(1, 9));
    // The first 16 characters of an id are shared within a run and differ between runs. Index 0
    // and 4 are Level 1 and Level 5 of the first run, index 7 is Level 8 of the second.
    const std::string run1 = got[0]["id"].get<std::string>().substr(0, 16);
    const std::string run2 = got[7]["id"].get<std::string>().substr(0, 16);
    EXPECT_NE(run1, run2);
    EXPECT_EQ(got[4]["id"].get<std::string>().substr(0, 16), run1);
    EXPECT_EQ(Outbox::open(file)->count(), 0u);
}

TEST(AnalyticsHttp, AReportCallDoesNotWaitForTheCollector) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    std::mutex gate;
    gate.lock();  // the collector holds its first request until the reports are made
    collector.setPolicy([&gate](int n) {
        if (n == 0) {
            // Used as a one-time gate: the collector blocks here until the test unlocks the mutex,
            // then releases it at once. Requests are numbered from 0, so only the first one waits.
            gate.lock();
            gate.unlock();
        }
        return 200;
    });
    collector.start();
    const fs::path file = dir.path / "progress.sqlite";
    {
        HttpFront f(file, quick(collector.url()));
        f.levels(1, 2);
        // The first request must have arrived before more reports are made; otherwise they might
        // not overlap with the one that hangs.
        ASSERT_TRUE(eventually([&] { return collector.requests() == 1; }));
        f.levels(2, 11);  // while the first request hangs
        // Level 1 is still counted: it has been sent but not answered, and a report leaves the
        // outbox only after its answer.
        EXPECT_EQ(Outbox::open(file)->count(), 10u);
        EXPECT_EQ(collector.requests(), 1);
        gate.unlock();
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 10; }));
        f.front.close();
    }
    EXPECT_EQ(names(collector.unique()), levelNames(1, 11));
}

TEST(AnalyticsHttp, OnlyHttpUrlsWithAHostAreCollectors) {
    struct Case {
        const char* url;
        bool ok;
    };
    // Accepted is http or https followed by a host, with port and path optional. Other schemes, an
    // empty host, a space and a line break are refused; a line break inside the URL would
    // otherwise start a new header line in the request.
    for (Case c : {Case{"http://127.0.0.1:8080/collect", true}, Case{"https://collector.example/v1", true},
                   Case{"http://host", true}, Case{"ftp://host/x", false}, Case{"file:///etc/passwd", false},
                   Case{"http://", false}, Case{"http:///path", false}, Case{"http://a b/", false},
                   Case{"http://host/\r\nX-Evil: 1", false}, Case{"127.0.0.1:80", false}}) {
        EXPECT_EQ(validCollectorUrl(c.url), c.ok) << c.url;
    }
    std::string error;
    // The factory checks the URL as well, so a bad setting is reported when the sink is made and
    // not at the first delivery.
    EXPECT_EQ(makeHttpSink(Outbox::inMemory(), HttpSinkSettings{"gopher://x"}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}
