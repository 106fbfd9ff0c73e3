/*
 * Checks where layout groups put their children, in screen pixels. Each test builds a container
 * with a group, adds rows and compares their rects. No frame is run in between, so a change of
 * sibling order, activity, alignment or enabled state has to show in the very next read of a rect.
 * Sizes, padding and spacing are given in canvas units and halve on the 540x960 screen.
 */
#include "ui_fixture.h"

using namespace convoy;
using namespace uitest;

namespace {
class Layout : public UiFixture {
protected:
    // A 600x800 container at the centre (300x400 pixels at 540x960, so (120,280)-(420,680)).
    template <class Group>
    Group& container(GameObject*& out) {
        out = &uiObject(world, "Rows", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 800}, {0, 0});
        return out->addComponent<Group>();
    }
    // The position of (999,999) is far off on purpose: a row shows up at its expected place only
    // if the group overrides it.
    GameObject& row(GameObject& parent, const char* name, Vec2 size) {
        return uiObject(world, name, &parent, {0, 0}, {0, 0}, {0.5f, 0.5f}, size, {999, 999});
    }
    // The object must have a RectTransform, as the pointer is used unchecked.
    Rect rectOf(GameObject& o) { return o.getComponent<RectTransform>()->screenRect(); }
};
}  // namespace

TEST_F(Layout, VerticalPlacesActiveChildrenTopDownInSiblingOrder) {
    GameObject* rows = nullptr;
    auto& g = container<VerticalLayoutGroup>(rows);
    g.spacing = 20;
    g.paddingTop = 40;
    g.paddingLeft = 10;
    GameObject& a = row(*rows, "A", {200, 100});
    GameObject& b = row(*rows, "B", {300, 60});
    GameObject& c = row(*rows, "C", {200, 100});
    // Upper left: top at 680 - 20 = 660, left at 120 + 5 = 125; spacing 10 pixels.
    expectRect(rectOf(a), {125, 610}, {225, 660});
    expectRect(rectOf(b), {125, 570}, {275, 600});
    expectRect(rectOf(c), {125, 510}, {225, 560});

    // Moving C to the front moves it to the top and pushes the others down.
    c.transform().setSiblingIndex(0);
    expectRect(rectOf(c), {125, 610}, {225, 660});
    expectRect(rectOf(a), {125, 550}, {225, 600});
    expectRect(rectOf(b), {125, 510}, {275, 540});

    // A hidden row leaves no gap.
    a.setActive(false);
    // B now follows C directly: C ends at 610, less 10 pixels of spacing gives 600.
    expectRect(rectOf(b), {125, 570}, {275, 600});
}

TEST_F(Layout, RankingByReorderingSiblingsShowsInTheOrderOnScreen) {
    GameObject* rows = nullptr;
    container<VerticalLayoutGroup>(rows);
    std::vector<GameObject*> r;
    const char* names[] = {"Player", "Rival1", "Rival2", "Rival3", "Rival4"};
    for (const char* n : names) r.push_back(&row(*rows, n, {400, 80}));
    // Rank order: Rival3, Player, Rival1, Rival4, Rival2.
    const int order[] = {3, 0, 1, 4, 2};
    // Going up from index 0 matters: each move takes a row from further back or leaves it in
    // place, so the slots already filled stay as they are.
    for (int i = 0; i < 5; ++i) r[order[i]]->transform().setSiblingIndex(i);
    float lastTop = 1e9f;
    for (int i = 0; i < 5; ++i) {
        const Rect rect = rectOf(*r[order[i]]);
        EXPECT_LT(rect.max.y, lastTop) << names[order[i]];
        // Rows of 80 units are 40 pixels high with no spacing, so the tops run 680, 640, 600, 560,
        // 520.
        EXPECT_NEAR(rect.max.y, 680 - 40 * i, 1e-3f) << names[order[i]];
        lastTop = rect.max.y;
    }
}

TEST_F(Layout, AlignmentAndStretchPlaceTheBlockInsideTheGroup) {
    GameObject* rows = nullptr;
    auto& g = container<VerticalLayoutGroup>(rows);
    g.childAlignment = TextAnchor::MiddleCenter;
    GameObject& a = row(*rows, "A", {200, 100});
    GameObject& b = row(*rows, "B", {200, 100});
    // Block of 100 pixels centred on y 480; each row centred on x 270.
    expectRect(rectOf(a), {220, 480}, {320, 530});
    expectRect(rectOf(b), {220, 430}, {320, 480});
    // The whole block goes to the corner, not each row: B, the last, sits on the bottom edge at
    // 280 and A stands on top of it.
    g.childAlignment = TextAnchor::LowerRight;
    expectRect(rectOf(b), {320, 280}, {420, 330});
    g.childForceExpand = true;
    // Expanding stretches a row across the full width, 120 to 420, and leaves its height of 50
    // pixels alone.
    expectRect(rectOf(a), {120, 330}, {420, 380});
}

// Padding of 20 units and spacing of 40 are 10 and 20 pixels: A starts at 120 + 10 = 130 and ends
// at 180, so B starts at 200. Each child is centred on y 480 by its own height.
TEST_F(Layout, HorizontalPlacesChildrenLeftToRight) {
    GameObject* rows = nullptr;
    auto& g = container<HorizontalLayoutGroup>(rows);
    g.spacing = 40;
    g.paddingLeft = 20;
    g.childAlignment = TextAnchor::MiddleLeft;
    GameObject& a = row(*rows, "A", {100, 200});
    GameObject& b = row(*rows, "B", {200, 100});
    expectRect(rectOf(a), {130, 430}, {180, 530});
    expectRect(rectOf(b), {200, 455}, {300, 505});
    b.transform().setSiblingIndex(0);
    expectRect(rectOf(b), {130, 455}, {230, 505});
    expectRect(rectOf(a), {250, 430}, {300, 530});
    // Children without a rect are not laid out and take no room.
    world.create("NoRect", rows);
    expectRect(rectOf(a), {250, 430}, {300, 530});
}

// The row's anchors put it in the container's lower left corner. An active group would have moved
// it up to the top edge at 680.
TEST_F(Layout, DisabledGroupLeavesAnchorsInCharge) {
    GameObject* rows = nullptr;
    auto& g = container<VerticalLayoutGroup>(rows);
    GameObject& a = uiObject(world, "A", rows, {0, 0}, {0, 0}, {0, 0}, {100, 100}, {0, 0});
    g.setEnabled(false);
    expectRect(rectOf(a), {120, 280}, {170, 330});
}
