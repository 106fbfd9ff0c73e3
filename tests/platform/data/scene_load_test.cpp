// Scene files loaded into a world: fields, references, sibling order, templates placed in
// the scene with overrides, spawned copies, built-in resources, asynchronous loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/json_writer.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/data/field_json.h"
#include "platform/data/scene_files.h"
#include "platform/math/math.h"
#include "platform/data/data_fixtures.h"

namespace {

using namespace convoy;
using datatest::Probe;
using datatest::Switch;
using datatest::TempAssets;

// Every object of the scene, depth first in sibling order: path, tag, layer, active flag,
// local position, and the components through their field tables.
std::string dumpTree(const World& w) {
    std::string out;
    // The lambda receives itself as its first argument because a lambda has no name to recurse
    // through. The explicit void return type is needed too: a deduced one would not yet be known
    // at the recursive call.
    auto visit = [&](auto&& self, const GameObject& o) -> void {
        out += objectPath(o) + " | " + o.tag() + " | " + std::to_string(o.layer()) + " | " +
               (o.activeSelf() ? "on" : "off") + " | ";
        json::appendVec3(out, o.transform().localPosition());
        for (const auto& c : o.components()) {
            // Type name and field JSON are joined without a space, so a component reads as
            // Switch{"presses":0}. The expected text below depends on that spacing.
            out += " | " + c->typeInfo().name;
            appendComponentJson(out, *c);
        }
        out += "\n";
        for (const GameObject* child : o.transform().children()) self(self, *child);
    };
    for (const GameObject* r : w.sceneRoots()) visit(visit, *r);
    return out;
}

// GoogleTest builds a new fixture object for each test, so files written by one test go into that
// test's own TempAssets and do not show up in another's.
class SceneLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // Scene files name components by type string, so the types are registered before any load.
        // This runs once per test and therefore has to tolerate being repeated in one process.
        datatest::registerTestTypes();
        // The target file name without its extension becomes the name used later: "Fixture" for
        // loadScene, "Crate" for findTemplate.
        assets.copyFixture("data_fixture_scene.json", "scenes/Fixture.json");
        assets.copyFixture("data_fixture_crate.json", "templates/Crate.json");
    }
    TempAssets assets;
};

TEST_F(SceneLoad, FixtureSceneDumpsFieldsReferencesAsPathsAndSiblingOrder) {
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.hasScene("Fixture"));
    ASSERT_TRUE(w.loadScene("Fixture"));
    EXPECT_EQ(w.sceneName(), "Fixture");
    const std::string expected =
        "Controller | GameController | 0 | on | [0,0,0]"
        " | Probe{\"flag\":true,\"count\":-12,\"speed\":0.25,\"label\":\"main\",\"size\":[3,4],\"offset\":[1,2,3],"
        "\"turn\":[0,180,0],\"tint\":[1,0,0,1],\"target\":\"Camera\",\"peer\":{\"path\":\"Controller/"
        "B\",\"component\":\"Probe\"},"
        "\"spawn\":\"Crate\",\"onTap\":{\"call\":\"Switch.Say\",\"arg\":\"hi\"},\"mood\":\"Sleepy\","
        "\"items\":[\"Controller/A\",\"Controller/B\",null],\"numbers\":[1,2,3]}"
        " | Switch{\"presses\":0}\n"
        "Controller/C | Untagged | 0 | on | [0,0,0]\n"
        "Controller/A | Untagged | 2 | off | [0,0,0]\n"
        "Controller/B | Untagged | 0 | on | [0,1,0]"
        " | Probe{\"flag\":false,\"count\":7,\"speed\":1.5,\"label\":\"probe\",\"size\":[1,2],\"offset\":[0,0,0],"
        "\"turn\":[0,0,0],\"tint\":[1,1,1,1],\"target\":null,\"peer\":{\"path\":\"Controller/"
        "B\",\"component\":\"Probe\"},"
        "\"spawn\":null,\"onTap\":null,\"mood\":\"Calm\",\"items\":[],\"numbers\":[]}\n"
        "Camera | Untagged | 5 | on | [0,10,-8]\n"
        "Crate A | Box | 0 | on | [5,0,0]"
        " | Probe{\"flag\":false,\"count\":7,\"speed\":1.5,\"label\":\"crate\",\"size\":[1,2],\"offset\":[0,0,0],"
        "\"turn\":[0,0,0],\"tint\":[1,1,1,1],\"target\":\"Crate A/Lid\",\"peer\":null,"
        "\"spawn\":null,\"onTap\":null,\"mood\":\"Calm\",\"items\":[],\"numbers\":[]}\n"
        "Crate A/Lid | Untagged | 0 | off | [0,1,0]"
        " | Probe{\"flag\":false,\"count\":99,\"speed\":1.5,\"label\":\"lid\",\"size\":[1,2],\"offset\":[0,0,0],"
        "\"turn\":[0,0,0],\"tint\":[1,1,1,1],\"target\":\"Camera\",\"peer\":null,"
        "\"spawn\":null,\"onTap\":null,\"mood\":\"Calm\",\"items\":[],\"numbers\":[]}\n"
        "Crate | Box | 0 | on | [0,0,0]"
        " | Probe{\"flag\":false,\"count\":7,\"speed\":1.5,\"label\":\"crate\",\"size\":[1,2],\"offset\":[0,0,0],"
        "\"turn\":[0,0,0],\"tint\":[1,1,1,1],\"target\":\"Crate/Lid\",\"peer\":null,"
        "\"spawn\":null,\"onTap\":null,\"mood\":\"Calm\",\"items\":[],\"numbers\":[]}\n"
        "Crate/Lid | Untagged | 0 | on | [0,1,0]"
        " | Probe{\"flag\":false,\"count\":7,\"speed\":1.5,\"label\":\"lid\",\"size\":[1,2],\"offset\":[0,0,0],"
        "\"turn\":[0,0,0],\"tint\":[1,1,1,1],\"target\":\"Crate\",\"peer\":null,"
        "\"spawn\":null,\"onTap\":null,\"mood\":\"Calm\",\"items\":[],\"numbers\":[]}\n";
    EXPECT_EQ(dumpTree(w), expected);
}

// The dump compares references as path text, which two different objects could share. This test
// compares the pointers themselves.
TEST_F(SceneLoad, TransformsAndReferencesPointAtTheRightObjects) {
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    GameObject* cam = w.find("Camera");
    ASSERT_NE(cam, nullptr);
    EXPECT_NEAR(cam->transform().localEulerAngles().x, 30.0f, 1e-3f);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(cam->transform().localScale(), (Vec3{2, 2, 2}));
    Probe* main = w.find("Controller")->getComponent<Probe>();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->target.get(), cam);
    EXPECT_EQ(main->peer.get(), w.find("Controller")->transform().find("B")->gameObject().getComponent<Probe>());
    // Placed copies of one template are separate objects with their own inner references.
    GameObject* crateA = w.find("Crate A");
    GameObject* crate = w.find("Crate");
    // A fatal check, because both pointers are dereferenced right below.
    ASSERT_TRUE(crateA && crate);
    EXPECT_EQ(crate->getComponent<Probe>()->target.get(), &crate->transform().find("Lid")->gameObject());
    EXPECT_EQ(crateA->getComponent<Probe>()->target.get(), &crateA->transform().find("Lid")->gameObject());
    // Every component was created once, active or not, before the load returned.
    EXPECT_EQ(main->created, 1);
    EXPECT_EQ(crate->getComponent<Probe>()->created, 1);
    // A binding from the data reaches its hook.
    EXPECT_TRUE(main->onTap.invoke());
    // The fixture binds onTap to "Switch.Say" with the argument "hi", and the Switch sits on the
    // same object as the Probe. Seeing "hi" there proves that the argument arrived as well as the
    // call.
    EXPECT_EQ(w.find("Controller")->getComponent<Switch>()->said, "hi");
}

TEST_F(SceneLoad, SpawnedTemplateHasCloneNamesFreshHandlesAndIsCreatedAtOnce) {
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    Probe* main = w.find("Controller")->getComponent<Probe>();
    // The template reference tests true once resolved. It carries both the root object and the
    // name it was resolved from.
    ASSERT_TRUE(main->spawn);
    const GameObject& original = *main->spawn.root.get();
    EXPECT_TRUE(original.isTemplate());
    EXPECT_FALSE(original.inPlay());
    EXPECT_EQ(main->spawn.name, "Crate");
    // Lookup by name gives the same object that the field points at, not a second copy of the
    // template.
    EXPECT_EQ(w.findTemplate("Crate"), &original);

    GameObject& a = w.spawn(original, Vec3{1, 0, 0}, Quat{});
    // A second copy from the same original shows that handles differ between copies, not just
    // between a copy and its template.
    GameObject& b = w.spawn(original, Vec3{2, 0, 0}, Quat{});
    EXPECT_EQ(a.name(), "Crate(Clone)");
    EXPECT_TRUE(a.inPlay());
    EXPECT_NE(a.ref(), b.ref());
    EXPECT_NE(a.ref(), original.ref());
    Probe* pa = a.getComponent<Probe>();
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->created, 1);  // creation ran inside spawn
    EXPECT_EQ(pa->label, "crate");
    GameObject& lidA = a.transform().find("Lid")->gameObject();
    EXPECT_EQ(pa->target.get(), &lidA);  // references inside the copy point into the copy
    // The lid's reference leads back up to the copy's root, so remapping has to work from child to
    // parent as well as from parent to child.
    EXPECT_EQ(lidA.getComponent<Probe>()->target.get(), &a);
    EXPECT_EQ(lidA.getComponent<Probe>()->created, 1);
}

TEST_F(SceneLoad, SceneTemplatesGoWithTheirSceneAndComeBackWithTheNext) {
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    // A Ref can still be asked whether its object exists after that object is gone. A raw pointer
    // kept over the reload could not be used that way.
    Ref<GameObject> first = w.findTemplate("Crate")->ref();
    ASSERT_TRUE(w.loadScene("Fixture"));
    EXPECT_FALSE(first.exists());
    ASSERT_NE(w.findTemplate("Crate"), nullptr);
    // The reloaded Controller has to point at the new template, not at the one that went with the
    // previous load.
    EXPECT_EQ(w.find("Controller")->getComponent<Probe>()->spawn.root.get(), w.findTemplate("Crate"));
}

TEST_F(SceneLoad, BuiltInResourceSpawnsByNameAndStaysForTheRun) {
    // The file goes under resources/, not templates/, and is found by its file name without the
    // extension.
    assets.write("resources/Loading.json",
                 R"({"name": "Loading", "components": [{"type": "Probe", "fields": {"label": "loading"}}],
                     "children": [{"name": "Text"}]})");
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    GameObject* t = resourceTemplate(w, "Loading");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isTemplate());
    // A second lookup returns the same object, so the template is built once and then reused.
    EXPECT_EQ(resourceTemplate(w, "Loading"), t);
    GameObject* copy = spawnResource(w, "Loading");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Loading(Clone)");
    EXPECT_EQ(copy->getComponent<Probe>()->created, 1);
    EXPECT_EQ(copy->getComponent<Probe>()->label, "loading");
    ASSERT_NE(copy->transform().find("Text"), nullptr);
    // Only the spawned copy is marked to survive. The template gets no such call and still has to
    // outlive the next load, unlike the scene templates in the test above.
    w.keepAcrossLoads(*copy);
    const Ref<GameObject> kept = copy->ref();
    const Ref<GameObject> tmpl = t->ref();
    ASSERT_TRUE(w.loadScene("Fixture"));
    EXPECT_TRUE(kept.exists());
    EXPECT_TRUE(tmpl.exists());
    EXPECT_EQ(resourceTemplate(w, "Loading"), tmpl.get());
}

TEST_F(SceneLoad, MissingResourceIsNullWithOneErrorLine) {
    World w;
    useSceneFiles(w, assets.dir());
    // Capture brackets just the one call, so the newline count below measures what a single failed
    // spawn logs.
    log::startCapture();
    EXPECT_EQ(spawnResource(w, "Nothing"), nullptr);
    const std::string out = log::stopCapture();
    EXPECT_NE(out.find("unknown template \"Nothing\""), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(SceneLoad, AsynchronousLoadWaitsForActivationAndCarriesSurvivorsOver) {
    assets.write("scenes/Next.json", R"({"objects": [{"name": "Fresh", "components": [{"type": "Probe"}]}]})");
    World w;
    // With deterministic loads off, the number of frames the read takes is not fixed, which is why
    // the loop below polls.
    w.setDeterministicLoads(false);
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    GameObject* keeper = w.find("Camera");
    w.keepAcrossLoads(*keeper);
    const Ref<GameObject> kept = keeper->ref();
    const Ref<GameObject> old = w.find("Controller")->ref();

    auto load = w.loadSceneAsync("Next");
    ASSERT_TRUE(load);
    // Cleared before the first frame runs; otherwise the new scene could take over as soon as its
    // read finished.
    load->allowActivation = false;
    float last = load->progress;
    // The read finishes on a worker thread; the scene waits at 0.9 until allowed.
    for (int i = 0; i < 2000 && load->progress < 0.9f; ++i) {
        w.frame(1.0f / 60.0f);
        EXPECT_GE(load->progress, last);
        last = load->progress;
        if (load->progress < 0.9f) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FLOAT_EQ(load->progress, 0.9f);
    // Five further frames show that the load is really held at 0.9 and that the old scene stays
    // whole meanwhile.
    for (int i = 0; i < 5; ++i) w.frame(1.0f / 60.0f);
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(w.sceneName(), "Fixture");
    EXPECT_TRUE(old.exists());
    EXPECT_EQ(w.find("Fresh"), nullptr);

    load->allowActivation = true;
    // One frame is enough to finish once activation is allowed, since the read is already done.
    w.frame(1.0f / 60.0f);
    EXPECT_TRUE(load->isDone);
    EXPECT_FALSE(load->failed);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_EQ(w.sceneName(), "Next");
    EXPECT_FALSE(old.exists());
    EXPECT_TRUE(kept.exists());
    ASSERT_NE(w.find("Fresh"), nullptr);
    EXPECT_EQ(w.find("Fresh")->getComponent<Probe>()->created, 1);
    // Next.json has no Camera of its own, so the name can only lead to the object carried over.
    EXPECT_EQ(w.find("Camera"), kept.get());
}

TEST_F(SceneLoad, AsynchronousLoadOfABrokenFileFailsAndKeepsTheScene) {
    assets.write("scenes/Broken.json", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})");
    World w;
    useSceneFiles(w, assets.dir());
    ASSERT_TRUE(w.loadScene("Fixture"));
    log::startCapture();
    auto load = w.loadSceneAsync("Broken");
    for (int i = 0; i < 3; ++i) w.frame(1.0f / 60.0f);
    log::stopCapture();
    EXPECT_TRUE(load->isDone);
    EXPECT_TRUE(load->failed);
    EXPECT_EQ(load->error,
              assets.prefix() + "scenes/Broken.json: /objects/0/components/0/type: unknown component type \"Nope\"");
    EXPECT_EQ(w.sceneName(), "Fixture");
    EXPECT_NE(w.find("Controller"), nullptr);
}

TEST_F(SceneLoad, SceneNamesAreFileNamesExactly) {
    assets.write("scenes/Level 1.json", R"({"name": "Level 1", "objects": []})");
    World w;
    useSceneFiles(w, assets.dir());
    EXPECT_TRUE(w.hasScene("Level 1"));
    // A plain file-exists check would accept this on a file system that ignores case, so the name
    // has to be compared exactly.
    EXPECT_FALSE(w.hasScene("level 1"));
    EXPECT_FALSE(w.hasScene("Level"));
    // Joined to the scenes directory as a path, this would reach the real file. Names must not be
    // followed as paths.
    EXPECT_FALSE(w.hasScene("../scenes/Level 1"));
    EXPECT_EQ(sceneNames(assets.dir()), (std::vector<std::string>{"Fixture", "Level 1"}));
    EXPECT_EQ(templateNames(assets.dir()), (std::vector<std::string>{"Crate"}));
    ASSERT_TRUE(w.loadScene("Level 1"));
    EXPECT_EQ(w.sceneName(), "Level 1");
    // An empty object list is a valid scene: the load succeeds and the Fixture objects are not
    // needed for it.
    EXPECT_TRUE(w.sceneRoots().empty());
}

}  // namespace
