#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/label_placement.h"
#include "ui_fixture.h"

using namespace convoy;
using uitest::expectRect;

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
bool inside(const Rect& r, const Rect& bounds) {
    return r.min.x >= bounds.min.x - 1e-4f && r.min.y >= bounds.min.y - 1e-4f && r.max.x <= bounds.max.x + 1e-4f &&
           r.max.y <= bounds.max.y + 1e-4f;
}
Rect at(Vec2 min, Vec2 size) { return {min, min + size}; }

}  // namespace

// A 540 x 960 screen with a pause control at the top right and a scoreboard at the top left.
TEST(LabelPlacement, KeepsTheLabelOnScreenAndClearOfTheRectsWithTheLeastMove) {
    const Rect screen{{0, 0}, {540, 960}};
    const Rect pause{{470, 840}, {525, 895}};
    const Rect board{{15, 730}, {185, 890}};
    struct Case {
        const char* name;
        Rect label;
        std::vector<Rect> avoid;
        Rect expected;
    };
    const Case cases[] = {
        {"clear and inside: unmoved", at({200, 400}, {100, 30}), {pause, board}, at({200, 400}, {100, 30})},
        {"cut at the right edge: pushed in", at({480, 400}, {100, 30}), {}, at({440, 400}, {100, 30})},
        {"cut at the lower left corner: pushed in both ways", at({-20, -10}, {100, 30}), {}, at({0, 0}, {100, 30})},
        {"over the pause control: below it, the shortest way out",
         at({400, 850}, {100, 30}),
         {pause},
         at({370, 850}, {100, 30})},
        {"under the pause control's lower edge: just below it",
         at({440, 820}, {100, 30}),
         {pause},
         at({440, 810}, {100, 30})},
        {"over the scoreboard: right of it", at({150, 800}, {100, 30}), {board}, at({185, 800}, {100, 30})},
        {"at the top right over the pause control, cut by the edge: left of it, nearer than below",
         at({480, 900}, {100, 80}),
         {pause},
         at({370, 880}, {100, 80})},
        {"touching a rect is clear", at({185, 800}, {100, 30}), {board}, at({185, 800}, {100, 30})},
        {"wider than the screen: at its left edge", at({-100, 400}, {700, 30}), {}, at({0, 400}, {700, 30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = placeLabelClear(c.label, screen, c.avoid.data(), static_cast<int>(c.avoid.size()));
        expectRect(r, c.expected.min, c.expected.max);
        if (c.label.size().x <= screen.size().x) EXPECT_TRUE(inside(r, screen));
        for (const Rect& a : c.avoid) EXPECT_FALSE(overlaps(r, a));
    }
}

TEST(LabelPlacement, BetweenTwoRectsItTakesTheGapWhenItFits) {
    const Rect screen{{0, 0}, {540, 960}};
    const Rect avoid[2] = {{{0, 400}, {200, 600}}, {{300, 400}, {540, 600}}};
    // Over the left rect's right part: the gap (200..300) holds it, nearer than above or below.
    const Rect r = placeLabelClear(at({150, 480}, {80, 40}), screen, avoid, 2);
    expectRect(r, {200, 480}, {280, 520});
    // Too wide for the gap: above or below, whichever is nearer (below here).
    const Rect wide = placeLabelClear(at({150, 420}, {160, 40}), screen, avoid, 2);
    expectRect(wide, {150, 360}, {310, 400});
}

TEST(LabelPlacement, WithNoClearPlaceItStaysInsideTheScreen) {
    const Rect screen{{0, 0}, {540, 960}};
    const Rect everything{{-10, -10}, {550, 970}};
    const Rect r = placeLabelClear(at({500, -20}, {100, 30}), screen, &everything, 1);
    expectRect(r, {440, 0}, {540, 30});
}
