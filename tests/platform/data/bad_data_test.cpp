// Every kind of bad data stops the load with one line naming the file, the JSON pointer
// and the reason, and leaves the scene in play untouched.
#include <gtest/gtest.h>

#include <map>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/data/scene_check.h"
#include "platform/data/scene_files.h"
#include "platform/data/data_fixtures.h"
#include "support/case_name.h"
#include "support/node_skip.h"

namespace {

using namespace convoy;
using datatest::TempAssets;

// One row of the table that drives StopsTheLoadWithOneLine. A row gives the files to lay down and
// the exact complaint expected, and the same complaint is looked for twice: in the log of a failed
// load and in the list that checkSceneErrors returns. A new kind of bad data needs a new row and
// no new test code.
struct BadCase {
    // Doubles as the test's name once the name generator at the end of the table has turned spaces
    // and punctuation into underscores, so two rows must still differ after that change.
    const char* what;
    // Paths must start with scenes/, templates/ or resources/, the folders TempAssets creates;
    // write() makes no folders of its own. Templates a row needs go in here beside the scene.
    std::map<std::string, std::string> files;  // relative path -> text; the scene is scenes/Bad.json
    // Compared byte for byte. The usual shape is file, JSON pointer, reason; text that does not
    // parse has no pointer and gives line and column instead. Long input is cut: names after 64
    // letters, and a quoted value such as the run of x after 45 characters, its opening quote
    // included, each followed by three dots.
    std::string message;                       // relative to the assets folder
};

const std::vector<BadCase>& badCases() {
    static const std::vector<BadCase> cases = {
        {"malformed JSON",
         {{"scenes/Bad.json", "{\"objects\": [\n  {\"name\": \"A\",, }\n]}"}},
         "scenes/Bad.json: line 2, column 16: malformed JSON: syntax error while parsing object key - unexpected ','; "
         "expected string literal"},
        {"truncated JSON",
         {{"scenes/Bad.json", "{\"objects\": ["}},
         "scenes/Bad.json: line 1, column 14: malformed JSON: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"unknown component type",
         {{"scenes/Bad.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/type: unknown component type \"Nope\""},
        {"unknown field",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"bogus": 1}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/bogus: unknown field \"bogus\" of Probe"},
        {"wrong kind",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"count": "x"}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/count: expected integer, got \"x\""},
        {"fraction for an integer",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"count": 2.5}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/count: expected integer, got 2.5"},
        {"wrong kind in a list",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"numbers": [1, true]}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/numbers/1: expected integer, got true"},
        {"vector of the wrong size",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"offset": [1, 2]}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/offset: expected 3-vector, got [1,2]"},
        {"integer above 32 bits",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"count": 2147483648}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/count: integer out of range (32-bit): 2147483648"},
        {"integer below 32 bits",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"count": -2147483649}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/count: integer out of range (32-bit): -2147483649"},
        {"unknown enum name",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"mood": "Happy"}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/mood: unknown name \"Happy\" (one of: Calm, Angry, Sleepy)"},
        {"reference to a missing id",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"target": {"ref": "ghost"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/target: reference to missing id \"ghost\""},
        {"missing id inside a list",
         {{"scenes/Bad.json",
           R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"items": [{"ref": "a"}, {"ref": "b"}]}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/items/1: reference to missing id \"b\""},
        {"template reference where an object belongs",
         {{"scenes/Bad.json",
           R"({"objects": [{"name": "A", "components": [{"type": "Probe", "fields": {"target": {"template": "Crate"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/target: expected object reference, got "
         "{\"template\":\"Crate\"}"},
        {"component reference where an object belongs",
         {{"scenes/Bad.json",
           R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"target": {"ref": "a", "component": "Probe"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/target: expected object reference, got component reference "
         "{\"component\":\"Probe\",\"ref\":\"a\"}"},
        {"component reference to an object without that component",
         {{"scenes/Bad.json",
           R"({"objects": [{"id": "a", "components": [{"type": "Probe", "fields": {"peer": {"ref": "b", "component": "Probe"}}}]},
                                              {"id": "b", "name": "B"}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/peer: reference of the wrong kind: object \"b\" has no Probe "
         "component"},
        {"component reference of another type",
         {{"scenes/Bad.json",
           R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Switch"}, {"type": "Probe", "fields": {"peer": {"ref": "a", "component": "Switch"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/1/fields/peer: reference of the wrong kind: object \"A\" has no "
         "Switch that is a Probe"},
        {"component reference to an object with no fitting component",
         {{"scenes/Bad.json",
           R"({"objects": [{"id": "a", "name": "A", "components": [{"type": "Probe", "fields": {"peer": {"ref": "b"}}}]},
                                              {"id": "b", "name": "B", "components": [{"type": "Switch"}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/peer: reference of the wrong kind: object \"B\" has no "
         "Probe"},
        {"duplicate id",
         {{"scenes/Bad.json", R"({"objects": [{"id": "a"}, {"name": "B", "children": [{"id": "a"}]}]})"}},
         "scenes/Bad.json: /objects/1/children/0/id: duplicate id \"a\" (first at /objects/0)"},
        {"missing template placed in the scene",
         {{"scenes/Bad.json", R"({"objects": [{"template": "Nope"}]})"}},
         "scenes/Bad.json: /objects/0/template: unknown template \"Nope\""},
        {"missing template named by a field",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"spawn": {"template": "Nope"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/spawn: unknown template \"Nope\""},
        {"cyclic template",
         {{"scenes/Bad.json", R"({"objects": [{"template": "A"}]})"},
          {"templates/A.json", R"({"name": "A", "children": [{"template": "B"}]})"},
          {"templates/B.json", R"({"template": "A"})"}},
         "templates/B.json: /template: template cycle: A -> B -> A"},
        {"template that contains itself",
         {{"scenes/Bad.json", R"({"objects": [{"template": "A"}]})"},
          {"templates/A.json", R"({"children": [{"children": [{"template": "A"}]}]})"}},
         "templates/A.json: /children/0/children/0/template: template cycle: A -> A"},
        {"bad field inside a template",
         {{"scenes/Bad.json", R"({"objects": [{"template": "T"}]})"},
          {"templates/T.json", R"({"components": [{"type": "Probe", "fields": {"flag": 1}}]})"}},
         "templates/T.json: /components/0/fields/flag: expected boolean, got 1"},
        {"template file that names another template",
         {{"scenes/Bad.json", R"({"objects": [{"template": "T"}]})"}, {"templates/T.json", R"({"name": "U"})"}},
         "templates/T.json: /name: the file of template \"T\" holds template \"U\""},
        {"scene file whose name is not its scene",
         {{"scenes/Bad.json", R"({"name": "Level 1", "objects": []})"}},
         "scenes/Bad.json: /name: the file of scene \"Bad\" holds scene \"Level 1\""},
        {"override of a missing child",
         {{"scenes/Bad.json",
           R"({"objects": [{"template": "T", "overrides": [{"path": "Body/Wheel", "active": false}]}]})"},
          {"templates/T.json", R"({"children": [{"name": "Body"}]})"}},
         "scenes/Bad.json: /objects/0/overrides/0/path: no object \"Body/Wheel\" in template \"T\""},
        {"override of a missing component",
         {{"scenes/Bad.json",
           R"({"objects": [{"template": "T", "overrides": [{"component": "Switch", "fields": {"presses": 1}}]}]})"},
          {"templates/T.json", R"({"components": [{"type": "Probe"}]})"}},
         "scenes/Bad.json: /objects/0/overrides/0/component: no Switch component there in template \"T\""},
        {"override with a bad value",
         {{"scenes/Bad.json",
           R"({"objects": [{"template": "T", "overrides": [{"component": "Probe", "fields": {"count": 4294967296}}]}]})"},
          {"templates/T.json", R"({"components": [{"type": "Probe"}]})"}},
         "scenes/Bad.json: /objects/0/overrides/0/fields/count: integer out of range (32-bit): 4294967296"},
        {"binding to an unknown hook",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Explode"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/call: Switch has no hook \"Explode\""},
        {"binding to an unknown type",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Nope.Go"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/call: unknown component type \"Nope\""},
        {"argument for a hook that takes none",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Toggle", "arg": 3}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Toggle takes no argument"},
        {"fraction for a hook that takes a whole number",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick", "arg": 1.5}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Pick takes a whole number in the 32-bit "
         "range, got 1.5"},
        {"huge number for a hook that takes a whole number",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick", "arg": 1e300}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Pick takes a whole number in the 32-bit "
         "range, got 1e+300"},
        {"string for a hook that takes a whole number",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick", "arg": "2"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Pick takes a whole number in the 32-bit "
         "range, got \"2\""},
        {"boolean for a hook that takes a whole number",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick", "arg": true}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Pick takes a whole number in the 32-bit "
         "range, got true"},
        {"no argument for a hook that takes one",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick"}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap: Switch.Pick takes a whole number in the 32-bit range, "
         "got none"},
        {"null for a hook that takes a string",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Say", "arg": null}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap: Switch.Say takes a string, got none"},
        {"number for a hook that takes a string",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"onTap": {"call": "Switch.Say", "arg": 5}}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/onTap/arg: Switch.Say takes a string, got 5"},
        {"unknown layer name",
         {{"scenes/Bad.json", R"({"objects": [{"name": "A"}, {"name": "B", "layer": "Cars"}]})"}},
         "scenes/Bad.json: /objects/1/layer: unknown layer \"Cars\""},
        {"build failure after its templates were made",
         {{"scenes/Bad.json",
           R"({"objects": [{"layer": "Cars", "components": [{"type": "Probe", "fields": {"spawn": {"template": "T"}}}]}]})"},
          {"templates/T.json", R"({"components": [{"type": "Probe"}]})"}},
         "scenes/Bad.json: /objects/0/layer: unknown layer \"Cars\""},
        {"layer number out of range",
         {{"scenes/Bad.json", R"({"objects": [{"name": "A", "layer": 32}]})"}},
         "scenes/Bad.json: /objects/0/layer: expected layer name or number 0..31, got 32"},
        {"unknown key on an object",
         {{"scenes/Bad.json", R"({"objects": [{"name": "A", "colour": 1}]})"}},
         "scenes/Bad.json: /objects/0/colour: unknown key \"colour\""},
        // A key may hold any character; the message must still be one line.
        {"unknown key with a newline in it",
         {{"scenes/Bad.json", R"({"objects": [{"name": "A", "col\nour": 1}]})"}},
         "scenes/Bad.json: /objects/0/col\\nour: unknown key \"col\\nour\""},
        {"both euler and rotation",
         {{"scenes/Bad.json", R"({"objects": [{"transform": {"euler": [0, 0, 0], "rotation": [0, 0, 0, 1]}}]})"}},
         "scenes/Bad.json: /objects/0/transform: give \"euler\" or \"rotation\", not both"},
        {"objects that are not a list",
         {{"scenes/Bad.json", R"({"objects": {}})"}},
         "scenes/Bad.json: /objects: expected list, got {}"},
        // Numbers a float cannot hold would load as infinity: the ground far away, NaN poses.
        {"position outside float range",
         {{"scenes/Bad.json", R"({"objects": [{"name": "Ground", "transform": {"position": [1e39, 0, 0]}}]})"}},
         "scenes/Bad.json: /objects/0/transform/position: number out of range (32-bit float): [1e+39,0,0]"},
        {"scale outside float range",
         {{"scenes/Bad.json", R"({"objects": [{"transform": {"scale": [1, -3.5e38, 1]}}]})"}},
         "scenes/Bad.json: /objects/0/transform/scale: number out of range (32-bit float): [1,-3.5e+38,1]"},
        {"rotation outside float range",
         {{"scenes/Bad.json", R"({"objects": [{"transform": {"rotation": [0, 0, 0, 1e300]}}]})"}},
         "scenes/Bad.json: /objects/0/transform/rotation: number out of range (32-bit float): [0,0,0,1e+300]"},
        {"vector field outside float range",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"offset": [0, 1e39, 0]}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/offset: number out of range (32-bit float): [0,1e+39,0]"},
        {"colour field outside float range",
         {{"scenes/Bad.json",
           R"({"objects": [{"components": [{"type": "Probe", "fields": {"tint": [1, 1, 1, 1e39]}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/tint: number out of range (32-bit float): [1,1,1,1e+39]"},
        {"number past what a double holds",
         {{"scenes/Bad.json", "{\"objects\": [{\"name\": \"A\",\n  \"transform\": {\"position\": [1e400, 0, 0]}}]}"}},
         "scenes/Bad.json: line 2, column 30: malformed JSON: number overflow parsing '1e400'"},
        // Hostile nesting and length: one short line, no deep recursion.
        {"value nested deeper than any stack",
         {{"scenes/Bad.json", R"({"objects": [{"components": [{"type": "Probe", "fields": {"offset": )" +
                                  std::string(200000, '[') + std::string(200000, ']') + "}}]}]}"}},
         "scenes/Bad.json: /objects/0/components/0/fields/offset: expected 3-vector, got "
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
        {"scene file that is a deeply nested list",
         {{"scenes/Bad.json", std::string(200000, '[') + std::string(200000, ']')}},
         "scenes/Bad.json: /: a scene file holds an object, got [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[..."},
        {"objects nested deeper than allowed",
         {{"scenes/Bad.json",
           [] {
               std::string text = R"({"objects": [)";
               for (int i = 0; i < 5000; ++i) text += R"({"children": [)";
               for (int i = 0; i < 5000; ++i) text += "]}";
               return text + "]}";
           }()}},
         [] {
             std::string ptr = "scenes/Bad.json: /objects/0";
             for (int i = 0; i < 201; ++i) ptr += "/children/0";
             return ptr + ": objects nested too deeply";
         }()},
        {"key of twenty thousand letters",
         {{"scenes/Bad.json", R"({"objects": [{")" + std::string(20000, 'k') + R"(": 1}]})"}},
         "scenes/Bad.json: /objects/0/" + std::string(64, 'k') + "...: unknown key \"" + std::string(64, 'k') +
             "...\""},
        {"component type of twenty thousand letters",
         {{"scenes/Bad.json", R"({"objects": [{"components": [{"type": ")" + std::string(20000, 'Q') + R"("}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/type: unknown component type \"" + std::string(64, 'Q') + "...\""},
        {"template name of twenty thousand letters",
         {{"scenes/Bad.json", R"({"objects": [{"template": ")" + std::string(20000, 'T') + R"("}]})"}},
         "scenes/Bad.json: /objects/0/template: unknown template \"" + std::string(64, 'T') + "...\""},
        {"string of twenty thousand letters where a number belongs",
         {{"scenes/Bad.json", R"({"objects": [{"components": [{"type": "Probe", "fields": {"count": ")" +
                                  std::string(20000, 'x') + R"("}}]}]})"}},
         "scenes/Bad.json: /objects/0/components/0/fields/count: expected integer, got \"" + std::string(44, 'x') +
             "..."},
        // Each template places the next as a child: 3,000 files, read without recursion; the
        // objects may nest 201 levels, so the template whose chain passes that is the one named.
        {"chain of templates nested deeper than objects may be",
         [] {
             std::map<std::string, std::string> files{{"scenes/Bad.json", R"({"objects": [{"template": "T0"}]})"}};
             for (int i = 0; i < 3000; ++i)
                 files["templates/T" + std::to_string(i) + ".json"] =
                     i + 1 < 3000 ? R"({"children": [{"template": "T)" + std::to_string(i + 1) + R"("}]})" : "{}";
             return files;
         }(),
         "templates/T2798.json: /children/0: objects nested too deeply (template \"T2799\" holds 201 levels)"},
    };
    return cases;
}

// Counterpart to the row above that is refused: the same 3,000 links load here, because the limit
// applies to levels of objects and not to the number of templates passed through.
TEST(SceneFiles, AChainOfThousandsOfTemplatesEachMadeOfTheNextLoads) {
    // Templates whose root is the next template nest no objects: the chain is only long.
    datatest::registerTestTypes();
    // Declared before the world, so it is destroyed after it and the folder stays on disk for as
    // long as the world may read from it.
    TempAssets assets;
    // None of the templates has a name of its own to search for, so the scene names the placed
    // object and the lookup below uses that name.
    assets.write("scenes/Chain.json", R"({"objects": [{"template": "T0", "name": "Head"}]})");
    // Files 0 to 2998 consist of nothing but the name of the next one; file 2999 carries the
    // single real component.
    for (int i = 0; i < 3000; ++i)
        assets.write("templates/T" + std::to_string(i) + ".json",
                     i + 1 < 3000 ? R"({"template": "T)" + std::to_string(i + 1) + R"("})"
                                  : R"({"components": [{"type": "Probe", "fields": {"count": 41}}]})");
    World w;
    useSceneFiles(w, assets.dir());
    // ASSERT rather than EXPECT here and on the two pointers below, since the lines that follow
    // would dereference null after a failure.
    ASSERT_TRUE(w.loadScene("Chain"));
    GameObject* head = w.find("Head");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->getComponent<datatest::Probe>(), nullptr);
    // Probe starts with count 7, so 41 can only have come from T2999 through the whole chain; a
    // component made without its data would show up here.
    EXPECT_EQ(head->getComponent<datatest::Probe>()->count, 41);
    // The checker must accept what the loader accepts, so the same long chain has to pass without
    // a line.
    EXPECT_TRUE(checkSceneErrors(assets.dir()).empty());
}

TEST(SceneCheck, AChainTooDeepIsOneLineHoweverManyTemplatesItHolds) {
    datatest::registerTestTypes();
    TempAssets assets;
    for (int i = 0; i < 500; ++i)
        assets.write("templates/T" + std::to_string(i) + ".json",
                     i + 1 < 500 ? R"({"children": [{"template": "T)" + std::to_string(i + 1) + R"("}]})" : "{}");
    assets.write("scenes/Fine.json", R"({"objects": [{"template": "T400"}]})");
    const std::vector<std::string> lines = checkSceneErrors(assets.dir());
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  assets.prefix() +
                  "templates/T298.json: /children/0: objects nested too deeply (template \"T299\" holds 201 levels)"});
}

// Runs the test body below once for each row of badCases(), every time with a fresh fixture,
// folder and world.
class BadData : public ::testing::TestWithParam<BadCase> {
protected:
    // The types must be known before any scene is read, or rows about Probe fields would fail with
    // an unknown component type instead. When several cases run in one process this happens again
    // for each, so adding a type twice has to be harmless.
    void SetUp() override { datatest::registerTestTypes(); }
};

TEST_P(BadData, StopsTheLoadWithOneLine) {
    const BadCase& c = GetParam();
    TempAssets assets;
    assets.write("scenes/Good.json", R"({"objects": [{"name": "Keeper", "components": [{"type": "Probe"}]}]})");
    assets.write("templates/Crate.json", R"({"name": "Crate"})");
    for (const auto& [path, text] : c.files) assets.write(path, text);

    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Good"));
    const Ref<GameObject> keeper = w.find("Keeper")->ref();
    const size_t objectsBefore = w.sceneRoots().size();

    log::startCapture();
    const bool loaded = w.loadScene("Bad");
    const std::string out = log::stopCapture();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(out, "error: cannot load scene \"Bad\": " + assets.prefix() + c.message + "\n");
    // Nothing of the bad scene is in play; the good one carries on.
    EXPECT_EQ(w.sceneName(), "Good");
    EXPECT_TRUE(keeper.exists());
    EXPECT_EQ(w.sceneRoots().size(), objectsBefore);
    EXPECT_EQ(w.findTemplate("A"), nullptr);
    EXPECT_EQ(w.findTemplate("T"), nullptr);

    // The check finds the same line.
    const std::vector<std::string> lines = checkSceneErrors(assets.dir());
    EXPECT_NE(std::find(lines.begin(), lines.end(), assets.prefix() + c.message), lines.end())
        << "check gave:\n"
        << ::testing::PrintToString(lines);
}

INSTANTIATE_TEST_SUITE_P(Table, BadData, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return testsupport::caseName(info.param.what); });

TEST(SceneCheck, ReportsEveryBrokenFileAndPassesCleanData) {
    SKIP_UNDER_NODE(convoy::test::node::kCapture);
    datatest::registerTestTypes();
    TempAssets assets;
    assets.copyFixture("data_fixture_scene.json", "scenes/Fixture.json");
    assets.copyFixture("data_fixture_crate.json", "templates/Crate.json");
    EXPECT_TRUE(checkSceneErrors(assets.dir()).empty());

    assets.write("scenes/One.json",
                 R"({"objects": [{"components": [{"type": "Nope"}, {"type": "Probe", "fields": {"count": "x"}}]}]})");
    assets.write("scenes/Two.json", R"({"objects": [{"layer": "Cars"}]})");
    assets.write("templates/Broken.json", "{");
    assets.write("resources/Dup.json", R"({"name": "Dup"})");
    assets.write("templates/Dup.json", R"({"name": "Dup"})");
    const std::vector<std::string> lines = checkSceneErrors(assets.dir());
    const std::string p = assets.prefix();
    const std::vector<std::string> expected = {
        p + "templates/Broken.json: line 1, column 2: malformed JSON: syntax error while parsing object key - "
            "unexpected end of input; expected string literal",
        p + "templates/Dup.json: /: template \"Dup\" is also a built-in resource (" + p + "resources/Dup.json)",
        p + "scenes/One.json: /objects/0/components/0/type: unknown component type \"Nope\"",
        p + "scenes/One.json: /objects/0/components/1/fields/count: expected integer, got \"x\"",
        p + "scenes/Two.json: /objects/0/layer: unknown layer \"Cars\"",
    };
    EXPECT_EQ(lines, expected);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = checkAllScenes(assets.dir());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 5);
    EXPECT_EQ(out, "checked 3 scenes and 3 templates: 5 errors\n");
}

// The other half of the exit status: the fixture files that passed as a baseline above must give 0
// and a summary even when there is nothing to report.
TEST(SceneCheck, CleanFolderExitsZero) {
    SKIP_UNDER_NODE(convoy::test::node::kCapture);
    datatest::registerTestTypes();
    TempAssets assets;
    assets.copyFixture("data_fixture_scene.json", "scenes/Fixture.json");
    assets.copyFixture("data_fixture_crate.json", "templates/Crate.json");
    testing::internal::CaptureStdout();
    EXPECT_EQ(checkAllScenes(assets.dir()), 0);
    // The wording does not adapt to the count, so "1 scenes" is the text expected. Reading the
    // capture also gives stdout back to the tests that follow.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "checked 1 scenes and 1 templates: 0 errors\n");
}

}  // namespace

TEST(SceneFiles, ABindingsArgumentReachesItsHookAsTheKindItTakes) {
    // 2.0 is a whole number: the int hook gets 2. The file loads with no error line.
    datatest::registerTestTypes();
    TempAssets assets;
    assets.write("scenes/Pick.json", R"({"objects": [{"name": "A", "components": [{"type": "Switch"},
        {"type": "Probe", "fields": {"onTap": {"call": "Switch.Pick", "arg": 2.0}}}]}]})");
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Pick"));
    EXPECT_TRUE(checkSceneErrors(assets.dir()).empty());
    GameObject* a = w.find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->getComponent<datatest::Probe>()->onTap.invoke());
    EXPECT_EQ(a->getComponent<datatest::Switch>()->picked, 2);
    // A binding made in code is held to the same rule when it is pressed.
    for (const Arg& wrong : {Arg{1.5f}, Arg{std::string("3")}, Arg{true}, Arg{}}) {
        EXPECT_FALSE((Binding{"Switch", "Pick", wrong}.invoke()));
        EXPECT_EQ(a->getComponent<datatest::Switch>()->picked, 2);
    }
    EXPECT_TRUE((Binding{"Switch", "Pick", Arg{int32_t(5)}}.invoke()));
    EXPECT_EQ(a->getComponent<datatest::Switch>()->picked, 5);
}
