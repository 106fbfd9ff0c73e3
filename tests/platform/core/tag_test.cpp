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
