// The scene check follows what the field tables mark: every scene a file leads to and every
// built-in resource its components spawn must be in the assets folder, each problem one line
// naming the file and the JSON pointer.
#include <gtest/gtest.h>

#include <map>

#include "platform/data/scene_check.h"
#include "platform/data/data_fixtures.h"
#include "support/case_name.h"

namespace {

using namespace convoy;
using datatest::TempAssets;

struct NamesCase {
    const char* what;
    std::map<std::string, std::string> files;  // relative path -> text, besides scenes/Home.json
    std::vector<std::string> lines;            // relative to the assets folder
};

std::string portalScene(const std::string& fields) {
    return R"({"objects": [{"name": "Gate", "components": [{"type": "Portal", "fields": )" + fields + "}]}]}";
}

std::string tapScene(const std::string& binding) {
    return R"({"objects": [{"name": "Button", "components": [{"type": "Probe", "fields": {"onTap": )" + binding +
           "}}]}]}";
}

const std::string kCurtain = R"({"name": "Curtain"})";

const std::vector<NamesCase>& namesCases() {
    static const std::vector<NamesCase> cases = {
        {"a field naming a scene that is there",
         {{"scenes/A.json", portalScene(R"({"to": "Home"})")}, {"resources/Curtain.json", kCurtain}},
         {}},
        {"a field naming no scene",
         {{"scenes/A.json", portalScene(R"({"to": "Level 99"})")}, {"resources/Curtain.json", kCurtain}},
         {"scenes/A.json: /objects/0/components/0/fields/to: unknown scene \"Level 99\""}},
        {"an empty name is no scene either",
         {{"scenes/A.json", portalScene(R"({"to": ""})")}, {"resources/Curtain.json", kCurtain}},
         {"scenes/A.json: /objects/0/components/0/fields/to: unknown scene \"\""}},
        {"the one name of a list that is no scene",
         {{"scenes/A.json", portalScene(R"({"stops": ["Home", "Nowhere", "A"]})")},
          {"resources/Curtain.json", kCurtain}},
         {"scenes/A.json: /objects/0/components/0/fields/stops/1: unknown scene \"Nowhere\""}},
        {"a hook's argument naming no scene",
         {{"scenes/A.json", tapScene(R"({"call": "Portal.Go", "arg": "Nowhere"})")}},
         {"scenes/A.json: /objects/0/components/0/fields/onTap/arg: unknown scene \"Nowhere\""}},
        // The binding's own check already refuses a missing argument, so it never reaches the
        // scene-name check as "".
        {"a hook that takes a scene's name given none",
         {{"scenes/A.json", tapScene(R"({"call": "Portal.Go"})")}},
         {"scenes/A.json: /objects/0/components/0/fields/onTap: Portal.Go takes a string, got none"}},
        {"a hook's argument naming a scene that is there",
         {{"scenes/A.json", tapScene(R"({"call": "Portal.Go", "arg": "Home"})")}},
         {}},
        {"a hook that opens a scene that is not there",
         {{"scenes/A.json", tapScene(R"({"call": "Portal.GoHome"})")}, {"scenes/Home.json", ""}},
         {"scenes/A.json: /objects/0/components/0/fields/onTap/call: Portal.GoHome opens the unknown scene \"Home\""}},
        {"strings and arguments not marked as scene names are left alone",
         {{"scenes/A.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"label": "Nowhere", "onTap": {"call": "Switch.Say", "arg": "Nowhere"}}}]}]})"}},
         {}},
        {"a template placed in two scenes is reported once, at the template",
         {{"templates/Door.json", R"({"components": [{"type": "Portal", "fields": {"to": "Nowhere"}}]})"},
          {"scenes/A.json", R"({"objects": [{"template": "Door"}]})"},
          {"scenes/B.json", R"({"objects": [{"template": "Door"}]})"},
          {"resources/Curtain.json", kCurtain}},
         {"templates/Door.json: /components/0/fields/to: unknown scene \"Nowhere\""}},
        {"an override in a scene is reported at the scene",
         {{"templates/Door.json", R"({"components": [{"type": "Portal", "fields": {"to": "Home"}}]})"},
          {"scenes/A.json",
           R"({"objects": [{"template": "Door", "overrides": [{"component": "Portal", "fields": {"to": "Attic"}}]}]})"},
          {"resources/Curtain.json", kCurtain}},
         {"scenes/A.json: /objects/0/overrides/0/fields/to: unknown scene \"Attic\""}},
        {"a missing resource is one line however many files spawn it",
         {{"scenes/A.json", portalScene(R"({"to": "Home"})")}, {"scenes/B.json", portalScene(R"({"to": "A"})")}},
         {"resources/Curtain.json: /: no such file; Portal spawns the built-in resource \"Curtain\" (@scenes/A.json: "
          "/objects/0/components/0)"}},
        {"a resource kept among the templates will do",
         {{"scenes/A.json", portalScene(R"({"to": "Home"})")}, {"templates/Curtain.json", kCurtain}},
         {}},
    };
    return cases;
}

class SceneNames : public ::testing::TestWithParam<NamesCase> {
protected:
    void SetUp() override { datatest::registerTestTypes(); }
};

TEST_P(SceneNames, EveryNameTheDataLeadsToIsChecked) {
    const NamesCase& c = GetParam();
    TempAssets assets;
    assets.write("scenes/Home.json", R"({"objects": []})");
    for (const auto& [path, text] : c.files) {
        if (text.empty()) std::filesystem::remove(assets.dir() / path);
        else assets.write(path, text);
    }
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
        for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, assets.prefix());
        expected.push_back(assets.prefix() + line);
    }
    EXPECT_EQ(checkSceneErrors(assets.dir()), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SceneNames, ::testing::ValuesIn(namesCases()),
                         [](const auto& info) { return testsupport::caseName(info.param.what); });

}  // namespace
