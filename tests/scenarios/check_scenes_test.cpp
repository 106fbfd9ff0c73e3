// `convoy --check-scenes` on the shipped data and on copies of it broken the ways the game's
// flow would trip over: a way on to no scene, a garage control to no scene, a menu control
// whose scene is gone, no loading screen, no folder at all. Each problem is one line naming
// the file and the JSON pointer, and any of them exits 2.
#include <functional>

#include "program_run.h"
#include "support/case_name.h"

using namespace scenario;

namespace {

// The pointer of the first component (in file order, parents before children) for which
// `match` holds, or "".
std::string componentPointer(const json& scene, const std::function<bool(const json&)>& match) {
    std::function<std::string(const json&, const std::string&)> walk = [&](const json& object, const std::string& at) {
        const json components = object.value("components", json::array());
        for (size_t i = 0; i < components.size(); ++i)
            if (match(components[i])) return at + "/components/" + std::to_string(i);
        const json children = object.value("children", json::array());
        for (size_t i = 0; i < children.size(); ++i)
            if (std::string found = walk(children[i], at + "/children/" + std::to_string(i)); !found.empty())
                return found;
        return std::string();
    };
    const json& objects = scene["objects"];
    for (size_t i = 0; i < objects.size(); ++i)
        if (std::string found = walk(objects[i], "/objects/" + std::to_string(i)); !found.empty()) return found;
    return "";
}

bool isType(const json& component, const char* type) { return component["type"] == type; }

// The index of the binding calling `call` in a button's onClick list, or -1.
int bindingIndex(const json& component, const std::string& call) {
    if (!isType(component, "Button")) return -1;
    const json clicks = component["fields"].value("onClick", json::array());
    for (size_t i = 0; i < clicks.size(); ++i)
        if (clicks[i].value("call", "") == call) return int(i);
    return -1;
}

int jsonFiles(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) n += e.path().extension() == ".json";
    return n;
}

std::string summary(const fs::path& assets, int errors) {
    return "checked " + std::to_string(jsonFiles(assets / "scenes")) + " scenes and " +
           std::to_string(jsonFiles(assets / "templates") + jsonFiles(assets / "resources")) +
           " templates: " + std::to_string(errors) + (errors == 1 ? " error\n" : " errors\n");
}

// Breaks a copy of the shipped assets; returns the line the check should print for it.
using Breakage = std::function<std::string(const fs::path& assets)>;

std::string editScene(const fs::path& assets, const std::string& name, const std::function<std::string(json&)>& edit) {
    const fs::path file = assets / "scenes" / (name + ".json");
    json scene = readJson(file);
    const std::string line = edit(scene);
    std::ofstream(file) << scene.dump(1);
    return file.string() + ": " + line;
}

json& at(json& scene, const std::string& pointer) { return scene[json::json_pointer(pointer)]; }

struct CheckCase {
    const char* name;
    Breakage breakCopy;  // null: the shipped folder itself
    std::string assets;  // set: this --assets instead of a folder of data
    int status;
    std::string err;  // the whole stderr ("@" is the test folder); a broken copy's line when empty
    const char* out;  // the whole stdout; null: the folder's one-line summary
};

const std::vector<CheckCase>& checkCases() {
    static const std::vector<CheckCase> cases = {
        {"the shipped data", nullptr, "", 0, "", nullptr},
        {"a way on to no scene",
         [](const fs::path& a) {
             return editScene(a, "Level 1", [](json& s) {
                 const std::string p = componentPointer(s, [](const json& c) { return isType(c, "UIManager"); });
                 at(s, p)["fields"]["nextLevel"] = "Level 99";
                 return p + "/fields/nextLevel: unknown scene \"Level 99\"";
             });
         },
         "", 2, "", nullptr},
        {"a garage control to no scene",
         [](const fs::path& a) {
             return editScene(a, "Level 2", [](json& s) {
                 const std::string p = componentPointer(s, [](const json& c) {
                     return bindingIndex(c, "UIManager.LoadScene") >= 0;
                 });
                 json& button = at(s, p);
                 const int i = bindingIndex(button, "UIManager.LoadScene");
                 button["fields"]["onClick"][i]["arg"] = "Car Selekt";
                 return p + "/fields/onClick/" + std::to_string(i) + "/arg: unknown scene \"Car Selekt\"";
             });
         },
         "", 2, "", nullptr},
        {"a menu control whose scene is gone",
         [](const fs::path& a) {
             fs::remove(a / "scenes" / "Test Scene.json");
             const fs::path file = a / "scenes" / "Menu Scene.json";
             const json s = readJson(file);
             const std::string p = componentPointer(s, [](const json& c) {
                 return bindingIndex(c, "MainMenu.LoadTestScene") >= 0;
             });
             const int i = bindingIndex(s[json::json_pointer(p)], "MainMenu.LoadTestScene");
             return file.string() + ": " + p + "/fields/onClick/" + std::to_string(i) +
                    "/call: MainMenu.LoadTestScene opens the unknown scene \"Test Scene\"";
         },
         "", 2, "", nullptr},
        {"no loading screen",
         [](const fs::path& a) {
             fs::remove(a / "resources" / "Loading.json");
             // Its first user in the order the check reads: templates, then scenes by name.
             const fs::path garage = a / "scenes" / "Car Select.json";
             const std::string p = componentPointer(readJson(garage),
                                                    [](const json& c) { return isType(c, "SceneLoader"); });
             return (a / "resources" / "Loading.json").string() +
                    ": /: no such file; SceneLoader spawns the built-in resource \"Loading\" (" + garage.string() +
                    ": " + p + ")";
         },
         "", 2, "", nullptr},
        {"a folder without scenes", nullptr, "@/empty", 2, "@/empty/scenes: no scenes folder\n",
         "checked 0 scenes and 0 templates: 1 error\n"},
        {"no folder", nullptr, "/nonexistent", 2, "convoy: no assets folder at /nonexistent\n", ""},
        {"a file for the folder", nullptr, "@/file.json", 2, "convoy: no assets folder at @/file.json\n", ""},
    };
    return cases;
}

class CheckScenes : public ProgramRun, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckScenes, ReportsWhatTheFlowWouldTripOverAndExitsTwo) {
    const CheckCase& c = GetParam();
    fs::create_directories(dir / "empty");
    std::ofstream(dir / "file.json") << "{}";
    fs::path assets = CONVOY_SOURCE_DIR "/assets";
    std::string expected = c.err;
    if (c.breakCopy) {
        assets = dir / "assets";
        fs::copy(CONVOY_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
        expected = c.breakCopy(assets) + "\n";
    }
    std::string arg = c.assets.empty() ? assets.string() : c.assets;
    for (std::string* s : {&arg, &expected})
        for (size_t at; (at = s->find('@')) != std::string::npos;) s->replace(at, 1, dir.string());
    EXPECT_EQ(runProgram("--check-scenes --assets '" + arg + "'"), c.status);
    EXPECT_EQ(err(), expected);
    EXPECT_EQ(out(),
              c.out ? std::string(c.out) : summary(arg, int(std::count(expected.begin(), expected.end(), '\n'))));
}

INSTANTIATE_TEST_SUITE_P(Table, CheckScenes, testing::ValuesIn(checkCases()),
                         [](const auto& info) { return testsupport::caseName(info.param.name); });

}  // namespace
