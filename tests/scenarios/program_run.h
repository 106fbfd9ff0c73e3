#pragma once
// Runs the convoy program headless in a test's own temporary folder (its data folder
// inside it) and reads back what it wrote: JSON files, JSON Lines traces.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>
#include "support/node_skip.h"

namespace scenario {

using nlohmann::json;
namespace fs = std::filesystem;

inline json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

inline std::vector<json> readLines(const fs::path& p) {
    std::vector<json> lines;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(json::parse(line));
    return lines;
}

inline void writeLines(const fs::path& p, const std::vector<json>& lines) {
    std::ofstream out(p);
    for (const json& l : lines) out << l.dump() << "\n";
}

// The trace lines of one type, in order.
inline std::vector<json> linesOfType(const std::vector<json>& lines, std::string_view type) {
    std::vector<json> out;
    for (const json& l : lines)
        if (l["type"] == type) out.push_back(l);
    return out;
}

// The frame of the input line that tapped `object`, or -1.
inline int tapFrame(const std::vector<json>& trace, const std::string& object) {
    for (const json& l : trace)
        if (l["type"] == "input" && l.value("tap", "") == object) return l["frame"];
    return -1;
}

// The dumped object at `path` ("Canvas/PausePanel"), or null.
inline json objectAt(const json& dump, const std::string& path) {
    for (const json& o : dump["objects"])
        if (o["path"] == path) return o;
    return nullptr;
}

// The fields of the first component of `type` in a dump, or null.
inline json componentIn(const json& dump, const std::string& type) {
    for (const json& o : dump["objects"]) {
        const json comps = o.value("components", json::object());
        if (comps.contains(type)) return comps[type];
    }
    return nullptr;
}

class ProgramRun : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        // A parameterised test's name ("Name/3") would make a nested folder and leave its parent behind.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / ("convoy-scenario-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path data() const { return dir / "data"; }
    // The exit status of one headless run with these extra arguments (output in out.txt, err.txt).
    int run(const std::string& args) {
        return runProgram("--headless --assets '" CONVOY_SOURCE_DIR "/assets' --data-dir '" + data().string() + "' " +
                          args);
    }
    // The same with only these arguments.
    int runProgram(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() + "' && ALSOFT_DRIVERS=null '" CONVOY_BINARY "' " + args +
                                " >out.txt 2>err.txt";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string out() const { return slurp(dir / "out.txt"); }
    std::string err() const { return slurp(dir / "err.txt"); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace scenario
