// The replays a windowed session keeps of itself: numbered on, the oldest dropped for the
// count and the size, files not ours left alone; a capped recorder stops at a frame's edge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/app/kept_replays.h"
#include "platform/app/replay.h"

namespace fs = std::filesystem;
using namespace convoy::app;

namespace {

class KeptReplays : public testing::Test {
protected:
    fs::path data;
    void SetUp() override {
        data = fs::temp_directory_path() / ("convoy-kept-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    void put(const std::string& name, size_t bytes) {
        fs::create_directories(data / kKeptReplaysFolder);
        std::ofstream(data / kKeptReplaysFolder / name) << std::string(bytes, 'x');
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(data / kKeptReplaysFolder))
            out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(KeptReplays, TheFirstSessionIsOneAndTheFolderIsMade) {
    std::string warning;
    EXPECT_EQ(nextKeptReplay(data, warning), data / kKeptReplaysFolder / "session-1.replay");
    EXPECT_TRUE(warning.empty());
    EXPECT_TRUE(fs::is_directory(data / kKeptReplaysFolder));
}

TEST_F(KeptReplays, TheOldestGoSoTheNewOneIsTheLastOfFive) {
    for (int n : {3, 4, 7, 8, 9, 12}) put("session-" + std::to_string(n) + ".replay", 10);
    put("notes.txt", 10);
    put("session-x.replay", 10);
    std::string warning;
    EXPECT_EQ(nextKeptReplay(data, warning).filename(), "session-13.replay");
    EXPECT_EQ(names(), (std::set<std::string>{"session-7.replay", "session-8.replay", "session-9.replay",
                                              "session-12.replay", "notes.txt", "session-x.replay"}));
}

TEST_F(KeptReplays, TheOldestGoUntilANewSessionFitsTheSizeCap) {
    const size_t big = static_cast<size_t>(kKeptReplaysFolderBytes / 4);
    put("session-1.replay", big);
    put("session-2.replay", big);
    put("session-3.replay", big);
    put("session-4.replay", 10);
    std::string warning;
    EXPECT_EQ(nextKeptReplay(data, warning).filename(), "session-5.replay");
    // 3 big + the new session's cap would pass the folder's cap: the first one goes.
    EXPECT_EQ(names(), (std::set<std::string>{"session-2.replay", "session-3.replay", "session-4.replay"}));
}

TEST_F(KeptReplays, AFolderThatCannotBeMadeIsOneWarningAndNoReplay) {
    fs::create_directories(data);
    std::ofstream(data / kKeptReplaysFolder) << "a file where the folder goes";
    std::string warning;
    EXPECT_TRUE(nextKeptReplay(data, warning).empty());
    EXPECT_NE(warning.find("cannot keep a replay of this session"), std::string::npos) << warning;
}

TEST_F(KeptReplays, ACappedRecordingEndsAtAWholeFrameAndStillPlays) {
    fs::create_directories(data);
    const fs::path file = data / "capped.replay";
    ReplayHeader header;
    header.build = buildId();
    header.store = {{"AvailableMoney", int32_t(12)}, {"MarketLevel", std::string("Level 3")}};
    ReplayRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(file, header, error)) << error;
    recorder.setByteLimit(fs::file_size(file) + 400);
    convoy::Input input;
    for (uint64_t f = 1; f <= 100; ++f) {
        input.beginFrame();
        input.setPointer(f % 2 == 0, {float(f), 2.5f});
        recorder.beginFrame(f, 0.02, 0.02 * double(f), input);
        recorder.endFrame();
    }
    EXPECT_TRUE(recorder.failure().empty());
    ReplayReader reader;
    ASSERT_TRUE(reader.open(file, error)) << error;
    EXPECT_EQ(reader.header().store, header.store);
    ReplayFrame frame;
    uint64_t frames = 0;
    while (reader.next(frame, error)) {
        ++frames;
        // The first frame also says the screen's size and insets.
        ASSERT_EQ(frame.input.size(), frames == 1 ? 3u : 1u);
        EXPECT_EQ(frame.input.front().kind, ReplayFrame::Event::Kind::Pointer);
        EXPECT_EQ(frame.input.front().point.x, float(frames));
        EXPECT_EQ(frame.input.front().down, frames % 2 == 0);
    }
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_GT(frames, 2u);
    EXPECT_LT(frames, 100u);
}

}  // namespace
