#include <gtest/gtest.h>

#include <vector>

#include "platform/core/tag.h"
#include "platform/core/world.h"

using namespace convoy;

// The same text is always the same id, another text another id, and each id reads back as
// the text it was made from.
TEST(TagIds, OneTextOneIdAndBack) {
    const TagId a{"TagTestAlpha"};
    const TagId b{"TagTestBeta"};
    EXPECT_EQ(a, TagId("TagTestAlpha"));
    EXPECT_NE(a, b);
    EXPECT_EQ(a.text(), "TagTestAlpha");
    EXPECT_EQ(b.text(), "TagTestBeta");
    // Case matters, as it does for every tag.
    EXPECT_NE(TagId("tagtestalpha"), a);
}

TEST(TagIds, TheDefaultIsUntaggedAndTheEmptyTextIsATagOfItsOwn) {
    EXPECT_EQ(TagId().text(), "Untagged");
    EXPECT_EQ(TagId("Untagged"), TagId());
    EXPECT_NE(TagId(""), TagId());
    EXPECT_EQ(TagId("").text(), "");
}

// Looking a text up never enters it: a bot asking for a tag nobody uses leaves the table alone.
TEST(TagIds, FindingEntersNothing) {
    EXPECT_FALSE(TagId::find("TagTestNeverNamed").has_value());
    EXPECT_FALSE(TagId::find("TagTestNeverNamed").has_value());
    const TagId named{"TagTestNamedOnce"};
    ASSERT_TRUE(TagId::find("TagTestNamedOnce").has_value());
    EXPECT_EQ(*TagId::find("TagTestNamedOnce"), named);
}

TEST(TagIds, ObjectsHoldTheIdAndReadTheText) {
    World w;
    GameObject& o = w.create("Thing");
    EXPECT_EQ(o.tag(), "Untagged");
    EXPECT_TRUE(o.compareTag(TagId()));
    const uint64_t before = o.tagChanges();
    o.setTag("TagTestCar");
    EXPECT_EQ(o.tag(), "TagTestCar");
    EXPECT_EQ(o.tagId(), TagId("TagTestCar"));
    EXPECT_TRUE(o.compareTag(TagId("TagTestCar")));
    EXPECT_FALSE(o.compareTag(TagId("TagTestCarTrailer")));
    o.setTag(TagId("TagTestCarTrailer"));
    EXPECT_EQ(o.tag(), "TagTestCarTrailer");
    EXPECT_EQ(o.tagChanges(), before + 2);
}

// Finding by id and by text agree; a text no object was given finds nothing.
TEST(TagIds, FindWithTagByIdAndByText) {
    World w;
    GameObject& first = w.create("First");
    GameObject& second = w.create("Second");
    GameObject& other = w.create("Other");
    first.setTag("TagTestPerson");
    second.setTag("TagTestPerson");
    other.setTag("TagTestObstacle");
    const TagId person{"TagTestPerson"};
    EXPECT_EQ(w.findWithTag(person), &first);
    EXPECT_EQ(w.findWithTag("TagTestPerson"), &first);
    std::vector<GameObject*> byId, byText;
    w.findAllWithTag(person, byId);
    w.findAllWithTag("TagTestPerson", byText);
    EXPECT_EQ(byId, (std::vector<GameObject*>{&first, &second}));
    EXPECT_EQ(byText, byId);
    EXPECT_EQ(w.findWithTag("TagTestNobodyBearsThis"), nullptr);
    EXPECT_FALSE(TagId::find("TagTestNobodyBearsThis").has_value());
    first.setActive(false);
    EXPECT_EQ(w.findWithTag(person), &second);
}

// A spawned copy bears its template's tag.
TEST(TagIds, CopiesKeepTheTemplatesTag) {
    World w;
    GameObject& t = w.createTemplate("Trailer");
    t.setTag("TagTestLoose");
    GameObject& copy = w.spawn(t);
    EXPECT_EQ(copy.tagId(), TagId("TagTestLoose"));
    EXPECT_EQ(copy.tag(), "TagTestLoose");
}

// Writing the tag an object already bears is no change, for the object and for the world.
TEST(TagIds, RewritingTheSameTagChangesNothing) {
    World w;
    GameObject& o = w.create("Thing");
    o.setTag("TagTestSame");
    const uint64_t mine = o.tagChanges(), anywhere = GameObject::anyTagChanges();
    o.setTag("TagTestSame");
    o.setTag(TagId("TagTestSame"));
    EXPECT_EQ(o.tagChanges(), mine);
    EXPECT_EQ(GameObject::anyTagChanges(), anywhere);
    o.setTag("TagTestOther");
    EXPECT_EQ(o.tagChanges(), mine + 1);
    EXPECT_EQ(GameObject::anyTagChanges(), anywhere + 1);
}

namespace {
const TagId kSought{"TagTestSought"};

// Searches the scene as soon as it is switched on, as a hook of a tree halfway switched on.
struct SearchesOnEnable : Component {
    std::vector<GameObject*> seen;
    void onEnable() override {
        seen.clear();
        world().findAllWithTag(kSought, seen);
    }
};

struct SceneChange {
    const char* what;
    void (*change)(World&, GameObject& a, GameObject& b, GameObject& c);
    std::vector<const char*> after;  // names found with the tag, in scene order
};

std::vector<std::string> namesOf(const std::vector<GameObject*>& objects) {
    std::vector<std::string> names;
    for (const GameObject* o : objects) names.push_back(o->name());
    return names;
}
}  // namespace

// A search made before a change never answers for the scene after it.
TEST(TagIds, SearchesSeeEveryChangeSinceTheLastOne) {
    const std::vector<SceneChange> cases = {
        {"a tag given", [](World&, GameObject&, GameObject& b, GameObject&) { b.setTag(kSought); }, {"A", "B", "C"}},
        {"a tag taken", [](World&, GameObject& a, GameObject&, GameObject&) { a.setTag(TagId()); }, {"C"}},
        {"switched off", [](World&, GameObject&, GameObject&, GameObject& c) { c.setActive(false); }, {"A"}},
        {"parent switched off",
         [](World&, GameObject& a, GameObject& b, GameObject& c) {
             c.transform().setParent(&b.transform());
             b.setActive(false);
         },
         {"A"}},
        {"moved under an inactive parent",
         [](World& w, GameObject&, GameObject&, GameObject& c) {
             GameObject& off = w.create("Off");
             off.setActive(false);
             c.transform().setParent(&off.transform());
         },
         {"A"}},
        {"sibling order",
         [](World&, GameObject&, GameObject&, GameObject& c) { c.transform().setSiblingIndex(0); },
         {"C", "A"}},
        {"spawned",
         [](World& w, GameObject& a, GameObject&, GameObject&) { w.spawn(a).setName("Copy"); },
         {"A", "C", "Copy"}},
        {"destroyed",
         [](World& w, GameObject& a, GameObject&, GameObject&) {
             w.destroy(a);
             w.frame(0.02f);
         },
         {"C"}},
    };
    for (const SceneChange& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        GameObject& a = w.create("A");
        GameObject& b = w.create("B");
        GameObject& cc = w.create("C");
        a.setTag(kSought);
        cc.setTag(kSought);
        std::vector<GameObject*> before;
        w.findAllWithTag(kSought, before);
        ASSERT_EQ(namesOf(before), (std::vector<std::string>{"A", "C"}));
        c.change(w, a, b, cc);
        std::vector<GameObject*> found;
        w.findAllWithTag(kSought, found);
        EXPECT_EQ(namesOf(found), std::vector<std::string>(c.after.begin(), c.after.end()));
        GameObject* first = w.findWithTag(kSought);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->name(), c.after.front());
    }
}

// A hook run while its tree is being switched on sees the part not yet switched on as off;
// a search once the whole tree is on sees all of it.
TEST(TagIds, ASearchHalfwayThroughSwitchingOnIsNotKept) {
    World w;
    GameObject& root = w.create("Root");
    GameObject& first = w.create("First", &root);
    GameObject& second = w.create("Second", &root);
    first.setTag(kSought);
    second.setTag(kSought);
    root.setActive(false);
    std::vector<GameObject*> none;
    w.findAllWithTag(kSought, none);
    EXPECT_TRUE(none.empty());
    SearchesOnEnable& hook = first.addComponent<SearchesOnEnable>();
    root.setActive(true);
    EXPECT_EQ(namesOf(hook.seen), (std::vector<std::string>{"First"}));
    std::vector<GameObject*> after;
    w.findAllWithTag(kSought, after);
    EXPECT_EQ(namesOf(after), (std::vector<std::string>{"First", "Second"}));
}
