// Whose train is whose, read off the running "Level 1" for every car of the garage roster
// chosen: the colour the player's car flies stands far from every rival's car colour (CIE76
// distance in Lab), the "You" row wears it, and every trailer met during a bot-played stretch
// is painted in its owner's colour (a loose one in a colour nobody owns). The colours are
// taken from the scene's own objects, not from a table of the test's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "level/ui_manager.h"
#include "platform/app/runner.h"
#include "platform/render/components.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "program/register_program.h"
#include "support/node_skip.h"
#include "train/player_actions.h"
#include "train/trailer_actions.h"

using namespace convoy;
namespace fs = std::filesystem;

namespace {

constexpr int kRosterCars = 8;
const char* const kRivals[] = {"William", "Ashley", "Joshua", "Madison"};
// Colours closer than this in Lab read as one colour at a glance.
constexpr double kDistinctDeltaE = 20.0;
constexpr double kPlaySeconds = 30.0;
constexpr int kFramesBetweenLooks = 5;

struct Lab {
    double l, a, b;
};

// sRGB (the colours the scenes hold) to CIE Lab under D65.
Lab toLab(const Color& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double deltaE(const Color& p, const Color& q) {
    const Lab a = toLab(p), b = toLab(q);
    return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

bool sameRgb(const Color& p, const Color& q) { return p.r == q.r && p.g == q.g && p.b == q.b; }

std::string text(const Color& c) {
    std::ostringstream s;
    s << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    return s.str();
}

// The mesh at this path under the object, when it is shown.
const MeshRenderer* shownMesh(GameObject* o, const char* path) {
    Transform* t = o ? o->transform().find(path) : nullptr;
    if (!t || !t->gameObject().activeInHierarchy()) return nullptr;
    return t->gameObject().getComponent<MeshRenderer>();
}

// A rival's car colour: the body of its shown model.
const MeshRenderer* rivalBody(GameObject* car) {
    Transform* models = car ? car->transform().find("Models") : nullptr;
    if (!models) return nullptr;
    for (GameObject* model : models->children())
        if (model->activeInHierarchy())
            if (const MeshRenderer* body = shownMesh(model, "Body")) return body;
    return nullptr;
}

// The shown body model of a trailer.
const MeshRenderer* trailerBody(const game::TrailerActions& unit) {
    for (const Ref<GameObject>& model : unit.TrailerModels)
        if (GameObject* m = model.get(); m && m->activeInHierarchy()) return m->getComponent<MeshRenderer>();
    return nullptr;
}

class OwnerColours : public testing::TestWithParam<int> {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() /
              ("convoy-owners-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        game::registerGame();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The garage's choice, as a store it has written holds it.
    void chooseCar(int chosen) {
        auto store = Store::open(dir / "data" / "progress.sqlite");
        for (int i = 0; i < kRosterCars; ++i) {
            const std::string id = std::to_string(i);
            store->setInt("CarLocks" + id, 1);
            store->setInt("Car" + id, 1);
            store->setInt("Car" + id + "Selected", i == chosen ? 1 : 0);
        }
    }
};

TEST_P(OwnerColours, PlayerKeepsAColourOfItsOwnAndEveryTrailerWearsItsOwners) {
    const int chosen = GetParam();
    chooseCar(chosen);
    const std::string assets = CONVOY_SOURCE_DIR "/assets", data = (dir / "data").string();
    const std::vector<std::string_view> args = {"--headless", "--assets", assets,    "--data-dir",
                                                data,         "--scene",  "Level 1", "--autoplay"};
    const app::ParseResult parsed = app::parseArguments(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    app::Runner runner(*parsed.options);
    std::string error;
    ASSERT_TRUE(runner.start(error)) << error;
    runner.frame();
    World& w = runner.world();

    GameObject* player = w.findWithTag("Player");
    ASSERT_TRUE(player);
    game::PlayerActions* actions = player->getComponent<game::PlayerActions>();
    ASSERT_TRUE(actions && actions->CarModels.count() == kRosterCars);
    GameObject* model = actions->CarModels[static_cast<size_t>(chosen)].get();
    ASSERT_TRUE(model && model->activeInHierarchy()) << "the chosen car is not the one driven";

    const MeshRenderer* flag = shownMesh(player, "Flag/Banner");
    ASSERT_TRUE(flag) << "the player's car flies no colour of its own";
    const Color playerColour = flag->color;

    std::map<std::string, Color> owners = {{"PlayerTrailer", playerColour}};
    for (const char* rival : kRivals) {
        const MeshRenderer* body = rivalBody(w.findWithTag(rival));
        ASSERT_TRUE(body) << rival;
        EXPECT_GT(deltaE(playerColour, body->color), kDistinctDeltaE)
            << "the player's " << text(playerColour) << " against " << rival << "'s " << text(body->color);
        for (const auto& [tag, other] : owners) {
            if (tag == "PlayerTrailer") continue;
            EXPECT_GT(deltaE(other, body->color), kDistinctDeltaE) << rival << " against " << tag;
        }
        owners[std::string(rival) + "Trailer"] = body->color;
    }

    game::UIManager* ui = game::UIManager::instance.get();
    ASSERT_TRUE(ui);
    GameObject* youRow = ui->playerScoreSceneObject.get();
    Image* youImage = youRow ? youRow->getComponent<Image>() : nullptr;
    ASSERT_TRUE(youImage);
    EXPECT_TRUE(sameRgb(youImage->color, playerColour))
        << "the \"You\" row is " << text(youImage->color) << ", the player " << text(playerColour);

    // Trains grow, are cut and picked up while the bot plays; every trailer is looked at.
    std::set<std::string> ownersSeen;
    std::string wrong;
    for (int frame = 0; runner.runSeconds() < kPlaySeconds; ++frame) {
        runner.frame();
        if (frame % kFramesBetweenLooks != 0) continue;
        w.forEachInPlay([&](GameObject& o) {
            const auto* unit = o.getComponent<game::TrailerActions>();
            if (!unit) return;
            const MeshRenderer* body = trailerBody(*unit);
            if (!body) {
                if (wrong.empty()) wrong = o.name() + " tagged " + o.tag() + " shows no body";
                return;
            }
            const auto owner = owners.find(o.tag());
            if (owner == owners.end()) {
                for (const auto& [tag, colour] : owners)
                    if (deltaE(body->color, colour) <= kDistinctDeltaE && wrong.empty())
                        wrong = "a trailer tagged " + o.tag() + " reads as " + tag + ": " + text(body->color);
                return;
            }
            ownersSeen.insert(o.tag());
            if (!sameRgb(body->color, owner->second) && wrong.empty())
                wrong = "a trailer tagged " + o.tag() + " is " + text(body->color) + ", its owner " +
                        text(owner->second);
        });
    }
    EXPECT_EQ(wrong, "");
    EXPECT_TRUE(ownersSeen.contains("PlayerTrailer"));
    EXPECT_GE(ownersSeen.size(), 3u) << "too few trains grew to tell owners apart";
    EXPECT_TRUE(runner.finish(error)) << error;
}

INSTANTIATE_TEST_SUITE_P(RosterCars, OwnerColours, testing::Range(0, kRosterCars),
                         [](const testing::TestParamInfo<int>& info) { return "Car" + std::to_string(info.param); });

}  // namespace
