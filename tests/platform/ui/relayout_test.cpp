// The UI pass places again only what a change reaches, and what it places matches a placement
// worked out from scratch.
#include <functional>

#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

namespace {
class Relayout : public UiFixture {
public:
    GameObject* panel = nullptr;
    GameObject* rows = nullptr;
    GameObject* first = nullptr;
    GameObject* second = nullptr;
    GameObject* caption = nullptr;
    VerticalLayoutGroup* group = nullptr;

    void SetUp() override {
        UiFixture::SetUp();
        panel = &uiObject(world, "Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {800, 1000}, {0, 0});
        rows = &uiObject(world, "Rows", panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
        group = &rows->addComponent<VerticalLayoutGroup>();
        group->childAlignment = TextAnchor::MiddleCenter;
        first = &uiObject(world, "First", rows, {0, 0}, {0, 0}, {0.5f, 0.5f}, {300, 100}, {0, 0});
        second = &uiObject(world, "Second", rows, {0, 0}, {0, 0}, {0.5f, 0.5f}, {300, 100}, {0, 0});
        caption = &uiObject(world, "Caption", panel, {0, 1}, {1, 1}, {0.5f, 1}, {0, 120}, {0, 0});
        caption->addComponent<Text>().text = "Ready";
        step();
    }
    void TearDown() override {
        setViewProjectionSource({});
        UiFixture::TearDown();
    }

    void step() { world.frame(1.0f / 60.0f); }
    UiSystem& ui() { return world.system<UiSystem>(); }
    const UiSystem::Element* elementOf(const GameObject& o) {
        for (const auto& e : ui().elements())
            if (e.object == &o) return &e;
        return nullptr;
    }
    Rect listedRect(const GameObject& o) {
        const UiSystem::Element* e = elementOf(o);
        EXPECT_NE(e, nullptr) << o.name();
        return e ? e->placement.rect : Rect{};
    }
    // Every listed element sits where a placement from scratch puts it.
    void expectAllPlacedFresh() {
        for (const auto& e : ui().elements()) {
            const Placement fresh = placementOf(*e.object);
            expectRect(e.placement.rect, fresh.rect.min, fresh.rect.max);
            EXPECT_FLOAT_EQ(e.placement.scale.x, fresh.scale.x) << e.object->name();
        }
    }
};

struct Change {
    const char* name;
    std::function<void(Relayout&)> apply;
    const char* moved;  // an object whose rect the change moves
};
}  // namespace

TEST_F(Relayout, AnUnchangedFrameDoesNoLayoutWork) {
    const uint64_t before = ui().placementsDone();
    const Rect caption0 = listedRect(*caption);
    step();
    step();
    EXPECT_EQ(ui().placementsDone(), before);
    EXPECT_EQ(listedRect(*caption), caption0);
    expectAllPlacedFresh();
}

class RelayoutAfter : public Relayout, public ::testing::WithParamInterface<Change> {};

TEST_P(RelayoutAfter, TheNextFrameListsWhatAPlacementFromScratchGives) {
    const Change& c = GetParam();
    const Transform* found = rows->transform().find(c.moved);
    if (!found) found = panel->transform().find(c.moved);
    ASSERT_NE(found, nullptr);
    const GameObject* moved = &found->gameObject();
    const Rect before = listedRect(*moved);
    const uint64_t work = ui().placementsDone();
    c.apply(*this);
    step();
    EXPECT_GT(ui().placementsDone(), work);
    EXPECT_NE(listedRect(*moved), before);
    expectAllPlacedFresh();
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfChange, RelayoutAfter,
    ::testing::Values(Change{"RectField",
                             [](Relayout& t) {
                                 t.panel->getComponent<RectTransform>()->sizeDelta = {600, 900};
                             },
                             "Caption"},
                      Change{"AnchoredPosition",
                             [](Relayout& t) {
                                 t.caption->getComponent<RectTransform>()->anchoredPosition = {0, -50};
                             },
                             "Caption"},
                      Change{"ParentMoved",
                             [](Relayout& t) {
                                 t.panel->transform().setLocalPosition({40, 0, 0});
                             },
                             "First"},
                      Change{"ParentScaled",
                             [](Relayout& t) {
                                 t.rows->transform().setLocalScale({0.5f, 0.5f, 1});
                             },
                             "Second"},
                      Change{"SiblingSizeUnderAGroup",
                             [](Relayout& t) {
                                 t.second->getComponent<RectTransform>()->sizeDelta = {300, 300};
                             },
                             "First"},
                      Change{"GroupField", [](Relayout& t) { t.group->spacing = 80; }, "First"},
                      Change{"ScreenSize",
                             [](Relayout&) {
                                 Input::instance().setScreenSize({1080, 1920});
                             },
                             "Caption"},
                      Change{"SafeArea",
                             [](Relayout&) {
                                 Input::instance().setSafeInsets({0, 0, 90, 0});
                             },
                             "Caption"},
                      Change{"CanvasField",
                             [](Relayout& t) {
                                 t.canvas->getComponent<Canvas>()->referenceResolution = {540, 960};
                             },
                             "Caption"},
                      Change{"SiblingOrder", [](Relayout& t) { t.second->transform().setSiblingIndex(0); }, "First"}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(Relayout, AChangeReplacesOnlyWhatItReaches) {
    step();
    const uint64_t work = ui().placementsDone();
    // The caption has no children: its own rect alone is placed again.
    caption->getComponent<RectTransform>()->anchoredPosition = {0, -50};
    step();
    EXPECT_EQ(ui().placementsDone(), work + 1);
    expectAllPlacedFresh();
}

TEST_F(Relayout, ANewTextIsListedOnTheNextFrameWithoutPlacing) {
    // Text is read when drawing; no rect depends on it.
    const uint64_t work = ui().placementsDone();
    caption->getComponent<Text>()->text = "Go";
    step();
    const UiSystem::Element* e = elementOf(*caption);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->text, nullptr);
    EXPECT_EQ(e->text->text, "Go");
    EXPECT_EQ(ui().placementsDone(), work);
}

TEST_F(Relayout, ObjectsThatComeGoOrSwitchAreListedOnTheNextFrame) {
    GameObject& extra = uiObject(world, "Extra", rows, {0, 0}, {0, 0}, {0.5f, 0.5f}, {300, 100}, {0, 0});
    step();
    EXPECT_NE(elementOf(extra), nullptr);
    expectAllPlacedFresh();
    first->setActive(false);
    step();
    EXPECT_EQ(elementOf(*first), nullptr);
    expectAllPlacedFresh();
    world.destroy(*second);  // gone at the end of this frame
    step();
    step();
    EXPECT_EQ(ui().elements().size(), 5u);  // canvas, panel, rows, extra, caption
    expectAllPlacedFresh();
}

TEST_F(Relayout, AMovingLabelIsPlacedEachFrameAndShownOrHiddenAtOnce) {
    GameObject& target = world.create("Target");
    GameObject& tag = uiObject(world, "Tag", canvas, {0, 0}, {0, 0}, {0.5f, 0.5f}, {100, 50}, {0, 0});
    tag.addComponent<WorldLabel>().target = target.ref();
    tag.getComponent<WorldLabel>()->offset = {0, 0, 0};
    setViewProjectionSource([](Mat4& vp) {
        vp = Mat4::identity();
        return true;
    });
    step();
    const Rect at0 = listedRect(tag);
    target.transform().setPosition({0.5f, 0, 0});
    step();
    EXPECT_GT(listedRect(tag).min.x, at0.min.x);
    expectAllPlacedFresh();
    // Out of the view: gone from the list; back in: listed again.
    target.transform().setPosition({5, 0, 0});
    step();
    EXPECT_EQ(elementOf(tag), nullptr);
    target.transform().setPosition({0, 0, 0});
    step();
    expectRect(listedRect(tag), at0.min, at0.max);
    // A still label costs no placing.
    step();
    const uint64_t work = ui().placementsDone();
    step();
    EXPECT_EQ(ui().placementsDone(), work);
}

TEST_F(Relayout, RowsMovedAwayAndBackWithinAFrameCostNoPlacing) {
    const uint64_t work = ui().placementsDone();
    second->transform().setSiblingIndex(0);
    second->transform().setSiblingIndex(1);
    step();
    EXPECT_EQ(ui().placementsDone(), work);
    expectAllPlacedFresh();
}

TEST_F(Relayout, AComponentSwitchedOffOrOnIsListedOnTheNextFrame) {
    Image& image = caption->addComponent<Image>();
    step();
    ASSERT_NE(elementOf(*caption), nullptr);
    EXPECT_EQ(elementOf(*caption)->image, &image);
    image.setEnabled(false);
    step();
    EXPECT_EQ(elementOf(*caption)->image, nullptr);
    image.setEnabled(true);
    step();
    EXPECT_EQ(elementOf(*caption)->image, &image);
}
