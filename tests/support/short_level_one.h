#pragma once
// The shipped assets in a test's folder with "Level 1" shortened: its points open 4 s apart
// and stay 3 s, and the level ends 3 s after the last opens, so the level (its own screens,
// cars and map) ends about 17 s in. The rest links to the shipped files.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace convoy::test {

inline std::filesystem::path shortLevelOneAssets(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const fs::path shipped = CONVOY_SOURCE_DIR "/assets", a = dir / "assets";
    fs::create_directories(a / "scenes");
    for (const auto& e : fs::directory_iterator(shipped))
        if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), a / e.path().filename());
    for (const auto& e : fs::directory_iterator(shipped / "scenes"))
        if (e.path().filename() != "Level 1.json") fs::create_symlink(e.path(), a / "scenes" / e.path().filename());
    nlohmann::json level = nlohmann::json::parse(std::ifstream(shipped / "scenes" / "Level 1.json"));
    for (auto& o : level["objects"])
        if (o.contains("components"))
            for (auto& c : o["components"])
                if (c["type"] == "PointSpawnerManual") {
                    c["fields"]["spawnDelay"] = 4;
                    c["fields"]["lifeTime"] = 3;
                    c["fields"]["lastPointLifeTime"] = 3;
                }
    std::ofstream(a / "scenes" / "Level 1.json") << level.dump();
    return a;
}

}  // namespace convoy::test
