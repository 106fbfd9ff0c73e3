// The input a replay records is the input the game saw: each frame's keys, edges, pointer,
// screen and insets come back the same, however the window's events fell in the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/replay.h"

namespace fs = std::filesystem;
using namespace convoy;
using namespace convoy::app;

namespace {

struct Step {
    const char* what;
    std::function<void(Input&)> between;  // before the frame's edges are cleared (outside a frame)
    std::function<void(Input&)> during;   // as the window's events come in
};

bool sameAsSeen(const Input& a, const Input& b) {
    const InputState x = InputState::of(a), y = InputState::of(b);
    for (int k = 0; k < static_cast<int>(Key::Count); ++k)
        if (x.keys[k] != y.keys[k] || x.pressed[k] != y.pressed[k] || x.released[k] != y.released[k]) return false;
    return x.pointer.down == y.pointer.down && x.pointer.pressed == y.pointer.pressed &&
           x.pointer.released == y.pointer.released && x.pointer.position.x == y.pointer.position.x &&
           x.pointer.position.y == y.pointer.position.y && x.screen.x == y.screen.x && x.screen.y == y.screen.y &&
           x.insets == y.insets;
}

TEST(ReplayInput, EveryFrameComesBackAsTheGameSawIt) {
    const std::vector<Step> steps = {
        {"nothing", {}, {}},
        {"a press", {}, [](Input& i) { i.setKey(Key::D, true); }},
        {"held on", {}, {}},
        {"a release", {}, [](Input& i) { i.setKey(Key::D, false); }},
        {"press and release in one frame", {}, [](Input& i) { i.setKey(Key::A, true), i.setKey(Key::A, false); }},
        {"a press", {}, [](Input& i) { i.setKey(Key::A, true); }},
        {"release and press in one frame", {}, [](Input& i) { i.setKey(Key::A, false), i.setKey(Key::A, true); }},
        {"held between frames", [](Input& i) { i.setKey(Key::Escape, true); }, {}},
        {"let go between frames", [](Input& i) { i.setKey(Key::Escape, false); }, {}},
        {"pointer down",
         {},
         [](Input& i) {
             i.setPointer(true, {10.5f, 20.25f});
         }},
        {"pointer drag",
         {},
         [](Input& i) {
             i.setPointer(true, {11.125f, 19.0f});
         }},
        {"pointer up and down",
         {},
         [](Input& i) {
             i.setPointer(false, {12, 18}), i.setPointer(true, {0.1f, 900.7f});
         }},
        {"pointer up",
         {},
         [](Input& i) {
             i.setPointer(false, {0.1f, 900.7f});
         }},
        {"tap in one frame",
         {},
         [](Input& i) {
             i.setPointer(true, {5, 5}), i.setPointer(false, {6, 6});
         }},
        {"resized",
         {},
         [](Input& i) {
             i.setScreenSize({720, 1280});
         }},
        {"insets",
         {},
         [](Input& i) {
             i.setSafeInsets({1, 2, 44.5f, 20});
         }},
    };
    const fs::path file = fs::temp_directory_path() / ("convoy-replay-input-" + std::to_string(::getpid()));
    ReplayHeader header;
    header.build = buildId();
    std::string error;
    std::vector<Input> seen;
    {
        ReplayRecorder recorder;
        ASSERT_TRUE(recorder.open(file, header, error)) << error;
        Input live;
        uint64_t frame = 0;
        for (const Step& s : steps) {
            if (s.between) s.between(live);
            live.beginFrame();
            if (s.during) s.during(live);
            ++frame;
            recorder.beginFrame(frame, 0.01, 0.01 * double(frame), live);
            recorder.endFrame();
            seen.push_back(live);
        }
    }
    ReplayReader reader;
    ASSERT_TRUE(reader.open(file, error)) << error;
    Input replayed;
    ReplayFrame frame;
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(reader.next(frame, error)) << error;
        replayed.beginFrame();
        applyRecordedInput(frame, replayed);
        EXPECT_TRUE(sameAsSeen(replayed, seen[i])) << "frame " << i + 1 << ": " << steps[i].what;
    }
    EXPECT_FALSE(reader.next(frame, error));
    EXPECT_TRUE(error.empty()) << error;
    fs::remove(file);
}

}  // namespace
