// The analytics front, its JSON Lines file sink, the outbox in the progress file and the
// HTTP sink against a collector on the loopback interface (tests/support/http_collector.h):
// each answer a collector can give (or not give), a refused report inside a batch, the
// outbox's bound, the exit's bounded wait, and a backlog left for the next run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/core/log.h"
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

// A run whose collector is down: its reports from..to-1 stay in the outbox for the next run.
void playOffline(const fs::path& file, const std::string& url, int from, int to) {
    HttpSinkSettings s = quick(url);
    s.closeWaitSeconds = 0.2;
    HttpFront f(file, s);
    f.levels(from, to);
    f.front.close();
}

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
    struct Case {
        std::function<void(Analytics&)> call;
        std::string json;
        std::string traceType;
    };
    const Case cases[] = {
        {[](Analytics& a) { a.initialise(); }, R"({"t":0,"service":"progression","op":"init"})", "analytics.init"},
        {[](Analytics& a) { a.progression(Status::Start, "World1"); },
         R"({"t":0,"service":"progression","op":"progress","status":"start","name":"World1"})",
         "analytics.progression"},
        {[](Analytics& a) { a.progression(Status::Complete, "Level 4", 9); },
         R"({"t":0,"service":"progression","op":"progress","status":"complete","name":"Level 4","score":9})",
         "analytics.progression"},
        {[](Analytics& a) { a.event("level_start"); },
         R"({"t":0,"service":"events","op":"event","name":"level_start"})", "analytics.event"},
        {[](Analytics& a) { a.flush(); }, R"({"t":0,"service":"events","op":"flush"})", "analytics.flush"},
        {[](Analytics& a) { a.event("a \"quoted\"\nname"); },
         R"({"t":0,"service":"events","op":"event","name":"a \"quoted\"\nname"})", "analytics.event"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const fs::path file = dir.path / "a.jsonl";
        fs::remove(file);
        Trace::instance().captureToMemory();
        {
            Analytics front;
            front.addSink(makeFileSink(file));
            front.addSink(makeFileSink(dir.path / "b.jsonl"));
            c.call(front);
        }
        const std::string trace = Trace::instance().captured();
        Trace::instance().close();
        const auto lines = readLines(file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], json::parse(c.json));
        const json t = json::parse(trace.substr(0, trace.find('\n')));
        EXPECT_EQ(t["type"], c.traceType);
        EXPECT_EQ(t["service"], lines[0]["service"]);
        EXPECT_EQ(t.value("name", ""), lines[0].value("name", ""));
        EXPECT_EQ(t.value("status", ""), lines[0].value("status", ""));
    }
    EXPECT_EQ(readLines(dir.path / "b.jsonl").size(), std::size(cases));  // appended, never truncated
}

TEST(AnalyticsFile, AFileThatCannotBeOpenedFailsLikeOneWhoseWritesFail) {
    TempDir dir;
    struct Case {
        fs::path file;
        std::string failure;
    };
    for (const Case& c : {Case{dir.path / "no" / "such" / "folder.jsonl", "No such file or directory"},
                          Case{dir.path, "Is a directory"},  // a folder in its place
                          Case{"/dev/full", "No space left on device"}}) {
        auto sink = makeFileSink(c.file);
        ASSERT_TRUE(sink);
        sink->write({0, "events", "event", Status::None, "level_start", std::nullopt});
        sink->close();
        EXPECT_EQ(sink->failure(), "cannot write the analytics file " + c.file.string() + ": " + c.failure);
    }
    auto good = makeFileSink(dir.path / "a.jsonl");
    good->write({0, "events", "event", Status::None, "level_start", std::nullopt});
    good->close();
    EXPECT_EQ(good->failure(), "");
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

TEST(Outbox, DroppingTheOldestKeepsTheNewestInOrder) {
    auto box = Outbox::inMemory();
    for (const char* id : {"a", "b", "c", "d", "e"}) box->add(id, "{}");
    EXPECT_EQ(box->dropOldest(5), 0u);
    EXPECT_EQ(box->dropOldest(2), 3u);
    const auto pending = box->pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].id, "d");
    EXPECT_EQ(pending[1].id, "e");
    box->add("f", "{}");
    EXPECT_EQ(box->dropOldest(0), 3u);
    EXPECT_EQ(box->count(), 0u);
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
    collector.setPolicy([](int n, const auto&) {
        return n < 2 ? 503 : n < 4 ? 500 : n == 4 ? testsupport::HttpCollector::kCutLine : 200;
    });
    collector.start();
    const fs::path file = dir.path / "progress.sqlite";
    {
        HttpFront f(file, quick(collector.url()));
        f.levels(1, 11);
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 10; }));
        // The cut batch is in the collector before the sender knows; the exit would not try
        // it again, so the run waits for the answer that takes it out of the outbox.
        ASSERT_TRUE(eventually([&] {
            f.front.poll();
            return Outbox::open(file)->count() == 0u;
        }));
        f.front.close();
    }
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
    playOffline(file, url, 1, 6);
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
    collector.setPolicy([&gate](int n, const auto&) {
        if (n == 0) {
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
        ASSERT_TRUE(eventually([&] { return collector.requests() == 1; }));
        f.levels(2, 11);  // while the first request hangs
        EXPECT_EQ(Outbox::open(file)->count(), 10u);
        EXPECT_EQ(collector.requests(), 1);
        gate.unlock();
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 10; }));
        f.front.close();
    }
    EXPECT_EQ(names(collector.unique()), levelNames(1, 11));
}

TEST(AnalyticsHttp, EachStatusIsDeliveredRetriedOrRefused) {
    for (long status : {200L, 201L, 204L, 299L}) EXPECT_EQ(answerTo(status), Answer::Delivered) << status;
    for (long status : {400L, 401L, 403L, 404L, 410L, 413L, 422L, 499L})
        EXPECT_EQ(answerTo(status), Answer::Refused) << status;
    // No answer (0), a redirect nobody follows, or anything else unexpected is kept for later.
    for (long status : {0L, 100L, 301L, 408L, 429L, 500L, 502L, 503L, 599L, 600L})
        EXPECT_EQ(answerTo(status), Answer::Retry) << status;
}

TEST(AnalyticsHttp, AUrlIsPrintedWithItsUserInformationMasked) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (Case c :
         {Case{"http://ann:hunter2@127.0.0.1:8080/collect", "http://***@127.0.0.1:8080/collect"},
          Case{"https://token@collector.example", "https://***@collector.example"},
          Case{"http://a:b@c@host/x", "http://***@host/x"},
          Case{"http://host/path@x?q=a@b#c@d", "http://host/path@x?q=a@b#c@d"},  // not user information
          Case{"http://host?who=a@b", "http://host?who=a@b"}, Case{"http://host", "http://host"},
          Case{"ftp://ann:pw@host/x", "ftp://***@host/x"}, Case{"ann:pw@host/x", "***@host/x"}, Case{"", ""}}) {
        EXPECT_EQ(maskedUrl(c.url), c.shown) << c.url;
    }
    std::string error;
    EXPECT_EQ(makeHttpSink(Outbox::inMemory(), HttpSinkSettings{"gopher://ann:hunter2@x"}, &error), nullptr);
    EXPECT_EQ(error, "analytics: not a collector URL: gopher://***@x");
}

namespace {

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Plays a run against the collector: three reports, half a second of frames, the exit.
// What the run left and said.
struct RunOutcome {
    size_t kept = 0;  // reports left in the outbox
    std::string log;
    int posts = 0;
    double closeSeconds = 0;
};

RunOutcome playAgainst(testsupport::HttpCollector& collector, const std::string& url, const fs::path& file,
                       HttpSinkSettings settings = {}) {
    settings.url = url;
    const int before = collector.requests();
    RunOutcome out;
    log::startCapture();
    {
        HttpFront f(file, settings);
        f.levels(1, 4);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < end) {
            f.front.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto closing = std::chrono::steady_clock::now();
        f.front.close();
        out.closeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
    }
    out.log = log::stopCapture();
    out.posts = collector.requests() - before;
    out.kept = Outbox::open(file)->count();
    return out;
}

}  // namespace

TEST(AnalyticsHttp, EachAnswerOfTheCollectorKeepsOrDropsTheReportsAndTheExitWaitsAtMostItsBound) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    constexpr int kDown = 0;  // the collector does not listen: connections are refused
    using C = testsupport::HttpCollector;
    struct Case {
        const char* name;
        int answer;
        size_t kept;       // of the run's three reports
        std::string line;  // the one kind of line the run prints, once per `lines`
        int lines;
        int maxPosts;
    };
    const std::string retried = "); reports wait in the outbox and are retried";
    const std::string refused = "it is dropped";
    // Tries of a failing collector: at 0, 0.25 and 0.75 s of the run, at most one more at the exit.
    const Case cases[] = {
        {"200", 200, 0, "", 0, 3},  // the sender may be quicker than the three calls
        {"204", 204, 0, "", 0, 3},
        {"400", 400, 0, refused, 3, 5},  // the batch is halved until each report stands alone
        {"404", 404, 0, refused, 3, 5},
        {"408", 408, 3, "(HTTP 408" + retried, 1, 4},
        {"429", 429, 3, "(HTTP 429" + retried, 1, 4},
        {"500", 500, 3, "(HTTP 500" + retried, 1, 4},
        {"503", 503, 3, "(HTTP 503" + retried, 1, 4},
        {"connection refused", kDown, 3, "(Couldn't connect to server" + retried, 1, 0},
        // The exit gives up on these at its bound; the reports wait for the next run.
        {"never answers", C::kNoAnswer, 3, "", 0, 1},
        {"trickles its body", C::kTrickle, 3, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        C collector;
        collector.setPolicy([&c](int, const auto&) { return c.answer; });
        const int port = collector.start();
        if (c.answer == kDown) collector.stop();
        const std::string url = "http://ann:hunter2@127.0.0.1:" + std::to_string(port) + "/collect";
        const RunOutcome run = playAgainst(collector, url, dir.path / "progress.sqlite");
        EXPECT_EQ(run.kept, c.kept);
        EXPECT_LE(run.posts, c.maxPosts);
        EXPECT_GE(run.posts, c.answer == kDown ? 0 : 1);
        EXPECT_EQ(std::count(run.log.begin(), run.log.end(), '\n'), c.lines) << run.log;
        if (c.lines) {
            EXPECT_EQ(countOf(run.log, c.line), c.lines) << run.log;
        }
        if (c.line == refused) {
            for (const json& r : collector.reports(false))
                EXPECT_EQ(countOf(run.log, "refused report " + r["id"].get<std::string>() + " (HTTP " + c.name + ")"),
                          1)
                    << run.log;
        }
        // The secret in the URL is never printed.
        EXPECT_EQ(run.log.find("hunter2"), std::string::npos) << run.log;
        EXPECT_EQ(countOf(run.log, "http://***@127.0.0.1:" + std::to_string(port) + "/collect"), c.lines) << run.log;
        // The exit's bound is 1.5 s; the margin is for a loaded machine.
        EXPECT_LT(run.closeSeconds, 1.9);
    }
}

TEST(AnalyticsHttp, AFailingCollectorGetsAtMostOneLastTryAtEachExit) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    TempDir dir;
    testsupport::HttpCollector collector;
    collector.setPolicy([](int, const auto&) { return 500; });
    collector.start();
    const fs::path file = dir.path / "progress.sqlite";
    // Short runs, each closed as soon as its reports are made: from the exit on, one last
    // try at most; the backlog grows by what each run made, no more.
    for (int run = 0; run < 8; ++run) {
        int atExit = 0;
        log::startCapture();
        {
            HttpFront f(file, quick(collector.url()));
            f.levels(run * 2, run * 2 + 2);
            atExit = collector.requests();
            f.front.close();
        }
        log::stopCapture();
        EXPECT_LE(collector.requests() - atExit, 1) << "run " << run;
        EXPECT_EQ(Outbox::open(file)->count(), size_t(run * 2 + 2));
    }
}

TEST(AnalyticsHttp, ARefusedBatchIsSplitUntilTheBadReportIsAloneAndTheRestArrive) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    struct Case {
        std::set<std::string> bad;
        int maxPosts;  // a few halvings for each bad report
    };
    for (const Case& c : {Case{{"Level 7"}, 12}, Case{{"Level 1", "Level 20"}, 24}, Case{{"Level 3", "Level 4"}, 24}}) {
        SCOPED_TRACE(testing::PrintToString(c.bad));
        TempDir dir;
        testsupport::HttpCollector collector;
        collector.setPolicy([&c](int, const json& batch) {
            for (const json& r : batch)
                if (c.bad.count(r.value("name", ""))) return 400;
            return 200;
        });
        const int port = collector.start();
        collector.stop();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/collect";
        const fs::path file = dir.path / "progress.sqlite";
        playOffline(file, url, 1, 21);  // twenty reports, which the next run sends as one batch
        ASSERT_EQ(Outbox::open(file)->count(), 20u);
        collector.start(port);
        log::startCapture();
        {
            HttpFront f(file, quick(url));
            ASSERT_TRUE(eventually([&] { return collector.unique().size() == 20 - c.bad.size(); }));
            f.front.close();
        }
        const std::string log = log::stopCapture();
        std::vector<std::string> good;
        for (const std::string& name : levelNames(1, 21))
            if (!c.bad.count(name)) good.push_back(name);
        EXPECT_EQ(names(collector.unique()), good);
        EXPECT_EQ(collector.reports().size(), good.size());  // each good report was accepted once
        EXPECT_EQ(countOf(log, "refused report "), int(c.bad.size())) << log;
        for (const json& r : collector.reports(false))
            EXPECT_EQ(countOf(log, "refused report " + r["id"].get<std::string>() + " (HTTP 400); it is dropped"),
                      c.bad.count(r["name"]) ? 1 : 0);
        EXPECT_GT(collector.requests(), 1);
        EXPECT_LE(collector.requests(), c.maxPosts);
        EXPECT_EQ(Outbox::open(file)->count(), 0u);  // the bad ones are gone too
    }
}

TEST(AnalyticsHttp, TheOutboxKeepsTheNewestWithinItsBoundAndSaysHowManyWent) {
    SKIP_UNDER_NODE(convoy::test::node::kHttp);
    EXPECT_EQ(HttpSinkSettings{}.outboxLimit, 10000u);
    TempDir dir;
    testsupport::HttpCollector collector;
    const int port = collector.start();
    collector.stop();
    const std::string url = "http://ann:hunter2@127.0.0.1:" + std::to_string(port) + "/collect";
    const fs::path file = dir.path / "progress.sqlite";
    const std::string dropped = "analytics: the outbox keeps at most ";
    {
        // Offline: eight reports into an outbox of five.
        HttpSinkSettings s = quick(url);
        s.closeWaitSeconds = 0.2;
        s.outboxLimit = 5;
        log::startCapture();
        HttpFront f(file, s);
        f.levels(1, 9);
        EXPECT_EQ(Outbox::open(file)->count(), 5u);
        f.front.close();
        const std::string log = log::stopCapture();
        EXPECT_EQ(countOf(log, dropped), 1) << log;
        EXPECT_EQ(countOf(log, "warning: analytics: the outbox keeps at most 5 reports; the oldest 3 were dropped\n"),
                  1)
            << log;
    }
    {
        // A smaller bound on the next run drops the backlog's oldest at once; the rest is sent.
        HttpSinkSettings s = quick(url);
        s.outboxLimit = 3;
        log::startCapture();
        HttpFront f(file, s);
        const std::string atOpen = log::stopCapture();
        EXPECT_EQ(atOpen, "warning: analytics: the outbox keeps at most 3 reports; the oldest 2 were dropped\n");
        collector.start(port);
        ASSERT_TRUE(eventually([&] { return collector.unique().size() == 3; }));
        log::startCapture();
        f.front.close();
        EXPECT_EQ(countOf(log::stopCapture(), dropped), 0);
    }
    EXPECT_EQ(names(collector.unique()), levelNames(6, 9));
    EXPECT_EQ(Outbox::open(file)->count(), 0u);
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
