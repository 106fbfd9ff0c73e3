// The garage and the end screen on phones from 360 points across to the 1080 x 1920 the UI
// is laid out on: the canvas is then about 966 to 1080 of its units wide. The rects are read
// from the running scenes, headless, at each window size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app/runner.h"
#include "platform/core/input.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"
#include "program/register_program.h"
#include "support/node_skip.h"
#include "support/short_level_one.h"

using namespace convoy;
namespace fs = std::filesystem;

namespace {

struct Window {
    int width, height;
};
void PrintTo(const Window& w, std::ostream* os) { *os << w.width << "x" << w.height; }

// What keeps clear of the canvas's edges, in canvas units.
constexpr float kEdgeMargin = 20;
// Rounding of the placement arithmetic, in screen pixels.
constexpr float kSlack = 0.01f;

std::string text(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.min.x << ", " << r.min.y << ")-(" << r.max.x << ", " << r.max.y << ")";
    return s.str();
}

bool inside(const Rect& inner, const Rect& outer) {
    return inner.min.x >= outer.min.x - kSlack && inner.min.y >= outer.min.y - kSlack &&
           inner.max.x <= outer.max.x + kSlack && inner.max.y <= outer.max.y + kSlack;
}

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x - kSlack && b.min.x < a.max.x - kSlack && a.min.y < b.max.y - kSlack &&
           b.min.y < a.max.y - kSlack;
}

Rect inset(const Rect& r, float by) { return {{r.min.x + by, r.min.y + by}, {r.max.x - by, r.max.y - by}}; }

Rect rectOf(const GameObject& o) { return placementOf(o).rect; }

// Every object under `root` with a rect of its own, shown or not (a card's price, buy and
// lock take turns on the same card).
void rectsUnder(const GameObject& root, std::vector<const GameObject*>& out) {
    for (const GameObject* child : root.transform().children()) {
        if (child->getComponent<RectTransform>()) out.push_back(child);
        rectsUnder(*child, out);
    }
}

class PhoneLayout : public testing::TestWithParam<Window> {
protected:
    fs::path dir;
    std::unique_ptr<app::Runner> runner;

    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() / ("convoy-phones-" + std::to_string(::getpid()) + "-" + name());
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        game::registerGame();
    }
    void TearDown() override {
        if (runner) {
            std::string error;
            EXPECT_TRUE(runner->finish(error)) << error;
            runner.reset();
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static std::string name() { return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height); }
    // A headless run of `scene` on a screen of the parameter's size.
    void start(app::Options o) {
        o.headless = true;
        o.dataDir = dir / "data";
        o.windowWidth = GetParam().width;
        o.windowHeight = GetParam().height;
        runner = std::make_unique<app::Runner>(o);
        std::string error;
        ASSERT_TRUE(runner->start(error)) << error;
        runner->frame();
        ASSERT_EQ(Input::instance().screenSize(), (Vec2{float(GetParam().width), float(GetParam().height)}));
    }
    GameObject& canvas() {
        GameObject* c = runner->world().find("Canvas");
        EXPECT_TRUE(c && c->getComponent<Canvas>());
        return *c;
    }
    // The object at `path` under the canvas, shown or not.
    GameObject* under(const char* path) {
        Transform* t = canvas().transform().find(path);
        return t ? &t->gameObject() : nullptr;
    }
    // The canvas less kEdgeMargin of its units on every side, in screen pixels.
    Rect safeArea() {
        const Placement c = placementOf(canvas());
        return inset(c.rect, kEdgeMargin * c.scale.x);
    }
};

TEST_P(PhoneLayout, EveryGarageCardAndHeaderElementKeepsInsideTheScreen) {
    app::Options o;
    o.scene = "Car Select";
    o.assets = CONVOY_SOURCE_DIR "/assets";
    start(o);
    const Rect area = safeArea();

    GameObject* title = under("Title");
    GameObject* back = under("BackButton");
    GameObject* money = under("Money");
    ASSERT_TRUE(title && back && money);
    const GameObject* header[] = {title, back, money};
    float headerBottom = area.max.y;
    for (const GameObject* h : header) {
        const Rect r = rectOf(*h);
        EXPECT_TRUE(inside(r, area)) << h->name() << " " << text(r) << " outside " << text(area);
        std::vector<const GameObject*> parts;
        rectsUnder(*h, parts);
        for (const GameObject* p : parts)
            EXPECT_TRUE(inside(rectOf(*p), r)) << h->name() << "/" << p->name() << " sticks out of it";
        headerBottom = std::min(headerBottom, r.min.y);
    }
    EXPECT_FALSE(overlap(rectOf(*title), rectOf(*money))) << "the title runs into the money";
    EXPECT_FALSE(overlap(rectOf(*title), rectOf(*back))) << "the title runs into the back control";
    EXPECT_FALSE(overlap(rectOf(*back), rectOf(*money)));

    std::vector<Rect> cards;
    for (int i = 0;; ++i) {
        const std::string path = "Cards/Card" + std::to_string(i);
        GameObject* card = under(path.c_str());
        if (!card) break;
        SCOPED_TRACE(path);
        const Rect r = rectOf(*card);
        EXPECT_TRUE(inside(r, area)) << text(r) << " outside " << text(area);
        EXPECT_LT(r.max.y, headerBottom) << "the card reaches into the header";
        std::vector<const GameObject*> parts;
        rectsUnder(*card, parts);
        for (const GameObject* p : parts)
            EXPECT_TRUE(inside(rectOf(*p), r)) << p->name() << " " << text(rectOf(*p)) << " sticks out of " << text(r);
        for (const Rect& other : cards) EXPECT_FALSE(overlap(r, other)) << "over an earlier card";
        cards.push_back(r);
    }
    EXPECT_EQ(cards.size(), 8u);
}

TEST_P(PhoneLayout, TheMoneyDisplayGivesWayToTheUnlockPanel) {
    // On a fresh store car 1 is still locked: the next control opens the unlock panel.
    std::ofstream(dir / "start.jsonl") << R"({"t":0.5,"call":"UIManager.IsPlayingTrue"})"
                                       << "\n";
    app::Options o;
    o.scene = "Level 1";
    o.assets = convoy::test::shortLevelOneAssets(dir);
    o.frameDt = 0.1;
    o.autoplay = true;
    o.input = dir / "start.jsonl";
    start(o);

    GameObject* endScreen = under("EndScreen");
    GameObject* money = under("MoneyDisplay");
    GameObject* panel = under("CarProgressPanel");
    GameObject* next = under("EndScreen/NextButton");
    ASSERT_TRUE(endScreen && money && panel && next);
    for (double t = 0; t < 40 && !endScreen->activeInHierarchy(); t += 0.1) runner->frame();
    ASSERT_TRUE(endScreen->activeInHierarchy()) << "the level never ended";
    for (int i = 0; i < 10; ++i) runner->frame();
    // On the end screen itself the money shows, inside the screen.
    ASSERT_TRUE(money->activeInHierarchy());
    EXPECT_TRUE(inside(rectOf(*money), safeArea())) << text(rectOf(*money));
    ASSERT_FALSE(panel->activeInHierarchy());

    ASSERT_TRUE(pressButtonOn(*next));
    ASSERT_TRUE(panel->activeInHierarchy()) << "next did not bring up the unlock panel";
    // The panel dims the whole screen under its card: nothing of the money may show over it,
    // from the press on.
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_FALSE(money->activeInHierarchy() && overlap(rectOf(*money), rectOf(*panel)))
            << "the money display " << text(rectOf(*money)) << " over the unlock panel " << text(rectOf(*panel));
        runner->frame();
    }
    GameObject* card = under("CarProgressPanel/Card");
    ASSERT_TRUE(card);
    EXPECT_TRUE(inside(rectOf(*card), safeArea())) << text(rectOf(*card));
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneLayout,
                         testing::Values(Window{360, 800}, Window{390, 844}, Window{540, 960}, Window{1080, 1920}),
                         [](const testing::TestParamInfo<Window>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
