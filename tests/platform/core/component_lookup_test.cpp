#include <gtest/gtest.h>

#include <vector>

#include "platform/core/world.h"

using namespace convoy;

namespace {

// A small family: a base with two kinds under it, one of them a second level down, an
// unrelated kind, and one that also carries an interface that is not a component (so the
// interface sits at an offset inside it).
struct Shape : Component {
    virtual int corners() const { return 0; }
};
struct Box : Shape {
    int corners() const override { return 8; }
};
struct Cube : Box {};
struct Ball : Shape {};
struct Lamp : Component {};
struct Listener {
    virtual ~Listener() = default;
    int heard = 0;
};
struct Speaker : Component, Listener {};

// Which of the kinds a component of each type answers to; asked twice in a row, since the
// first answer is worked out and the second read from what was kept of it.
struct Case {
    const char* name;
    Component& (*add)(GameObject&);
    bool shape, box, ball, lamp, listener;
};

template <class T>
Component& addOf(GameObject& o) {
    return o.addComponent<T>();
}

TEST(ComponentLookup, EachTypeAnswersToItsOwnKindsAndNoOthers) {
    const std::vector<Case> cases = {
        // name      add            shape  box    ball   lamp   listener
        {"Shape", &addOf<Shape>, true, false, false, false, false},
        {"Box", &addOf<Box>, true, true, false, false, false},
        {"Cube", &addOf<Cube>, true, true, false, false, false},
        {"Ball", &addOf<Ball>, true, false, true, false, false},
        {"Lamp", &addOf<Lamp>, false, false, false, true, false},
        {"Speaker", &addOf<Speaker>, false, false, false, false, true},
    };
    World w;
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            GameObject& o = w.create(c.name);
            Component& added = c.add(o);
            EXPECT_EQ(o.getComponent<Shape>(), c.shape ? dynamic_cast<Shape*>(&added) : nullptr);
            EXPECT_EQ(o.getComponent<Box>(), c.box ? dynamic_cast<Box*>(&added) : nullptr);
            EXPECT_EQ(o.getComponent<Ball>(), c.ball ? dynamic_cast<Ball*>(&added) : nullptr);
            EXPECT_EQ(o.getComponent<Lamp>(), c.lamp ? dynamic_cast<Lamp*>(&added) : nullptr);
            EXPECT_EQ(o.getComponent<Listener>(), c.listener ? dynamic_cast<Listener*>(&added) : nullptr);
            EXPECT_EQ(o.getComponent<Component>(), &added);
        }
    }
}

TEST(ComponentLookup, AnInterfaceInsideAComponentIsFoundAtItsOwnAddress) {
    World w;
    GameObject& o = w.create("O");
    o.addComponent<Lamp>();
    Speaker& s = o.addComponent<Speaker>();
    Listener& asListener = s;
    ASSERT_NE(static_cast<void*>(&asListener), static_cast<void*>(&s));
    for (int round = 0; round < 2; ++round) {
        Listener* found = o.getComponent<Listener>();
        ASSERT_EQ(found, &asListener);
        found->heard = round + 1;
        EXPECT_EQ(s.heard, round + 1);
    }
    const Component* constSpeaker = &s;
    EXPECT_EQ(componentCast<Listener>(constSpeaker), &asListener);
    EXPECT_EQ(componentCast<Lamp>(constSpeaker), nullptr);
    EXPECT_EQ(componentCast<Lamp>(static_cast<Component*>(nullptr)), nullptr);
}

TEST(ComponentLookup, ManyOfABaseKindComeInOrderAndTheFirstLiveOneIsFound) {
    World w;
    GameObject& o = w.create("O");
    Box& box = o.addComponent<Box>();
    o.addComponent<Lamp>();
    Ball& ball = o.addComponent<Ball>();
    Cube& cube = o.addComponent<Cube>();
    std::vector<Shape*> shapes;
    o.getComponents<Shape>(shapes);
    EXPECT_EQ(shapes, (std::vector<Shape*>{&box, &ball, &cube}));
    EXPECT_EQ(o.getComponent<Shape>()->corners(), 8);

    w.destroy(box);
    w.frame(1.0f / 60);
    EXPECT_EQ(o.getComponent<Shape>(), &ball);
    EXPECT_EQ(o.getComponent<Box>(), &cube);
    EXPECT_EQ(refCast<Box>(Ref<Component>(&cube)).get(), &cube);
    EXPECT_FALSE(refCast<Box>(Ref<Component>(&ball)).exists());
}

}  // namespace
