// Every level played by the bot to its end (and three seconds on), several seeds each. The
// run is the program's own, from its own command line, but in this process, so that the
// trains can be looked at object by object (a dump names objects by paths that repeat): no
// trailer bearing a car's trailer tag stays out of that car's list for longer than its own
// removal takes, no passenger rides in two cars' lists, no loose trailer holds a passenger a
// car lists, and at the end no trailer at rest hangs more than a car's height over the
// ground. Each level and seed is a test of its own, so CTest runs them side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "game/game_manager.h"
#include "platform/app/runner.h"
#include "platform/physics/physics.h"
#include "program/register_program.h"
#include "support/node_skip.h"
#include "train/trailer_actions.h"
#include "train/train.h"

using namespace convoy;
namespace fs = std::filesystem;

namespace {

const char* const kCarTags[] = {"Player", "William", "Ashley", "Joshua", "Madison"};

// A trailer left out of its car's list is removed 0.5 s after the car's touch that left it
// (a surplus one 0.2 s after its removal); a few frames more are allowed.
constexpr double kOrphanSeconds = 0.6;
// Looked at every few frames, and for this long after the run's own end.
constexpr int kFramesBetweenLooks = 3;
constexpr double kAfterTheEndSeconds = 1.0;

struct Train {
    std::string tag;
    game::Train* view = nullptr;
};

// What is wrong with the trains at one moment; the first fault of each kind is kept.
class TrainWatch {
public:
    explicit TrainWatch(World& w) : w_(w) {}

    // Reads the lists and tags only: the run goes on as it would unwatched.
    void look() {
        std::vector<Train> trains = trainsInPlay();
        lookAtTrailerTags(trains, w_.timeExact());
        lookAtPassengers(trains);
    }
    // A loose trailer whose tumble is over (kinematic again) rests where it is. A ray cast
    // brings the physics world up to date early, which would change the run from there on:
    // the ground is looked for once, when the run is over.
    void lookAtTheGround() {
        forEachTrailer([&](GameObject& o, game::TrailerActions& unit) {
            Rigidbody* body = unit.body();
            if (o.tag() != "DefaultTrailer" || !body || !body->isKinematic) return;
            RaycastOptions solid;
            solid.hitTriggers = false;
            solid.ignoreBody = body;
            // From a unit over the trailer's foot (inside its own box, which the ray skips): a
            // trailer sunk a little into the ground is still found on it.
            constexpr float kAbove = 1.0f;
            RaycastHit hit;
            const Vec3 from = o.transform().position() + Vec3{0, kAbove, 0};
            const bool ground = w_.system<PhysicsWorld>().raycast(from, Vec3::down(), 200.0f, hit, solid);
            const float height = hit.distance - kAbove;
            if (!ground || height > carHeight())
                fault("a trailer resting off the ground",
                      where(o) +
                          (ground ? ", " + std::to_string(height) + " over " + hit.object->name() : ", over nothing"));
        });
    }
    std::string faults() const {
        std::string out;
        for (const auto& [kind, text] : first_) out += kind + ": " + text + "\n";
        return out;
    }

private:
    std::vector<Train> trainsInPlay() {
        std::vector<Train> trains;
        for (const char* tag : kCarTags) {
            GameObject* car = w_.findWithTag(tag);
            Train t{tag, car ? car->getComponent<game::Train>() : nullptr};
            if (t.view) trains.push_back(t);
        }
        return trains;
    }
    template <class F>
    void forEachTrailer(F f) {
        w_.forEachInPlay([&](GameObject& o) {
            if (auto* unit = o.getComponent<game::TrailerActions>()) f(o, *unit);
        });
    }
    void fault(const std::string& kind, const std::string& text) {
        if (!first_.contains(kind)) first_[kind] = "t=" + std::to_string(w_.timeExact()) + " " + text;
    }
    std::string where(const GameObject& o) const {
        const Vec3 p = o.transform().position();
        std::ostringstream s;
        s << o.name() << " tagged " << o.tag() << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
        return s.str();
    }

    void lookAtTrailerTags(const std::vector<Train>& trains, double now) {
        std::map<uint64_t, double> stillOut;
        forEachTrailer([&](GameObject& o, game::TrailerActions&) {
            for (const Train& t : trains) {
                if (o.tagId() != t.view->trailerTag() || t.view->TrailerParts.contains(o.ref())) continue;
                const uint64_t key = (uint64_t(o.ref().slotGeneration()) << 32) | o.ref().slotIndex();
                const auto seen = outOfList_.find(key);
                const double since = seen == outOfList_.end() ? now : seen->second;
                stillOut[key] = since;
                if (now - since > kOrphanSeconds)
                    fault("a trailer out of its car's list",
                          where(o) + ", not in " + t.tag + "'s list since t=" + std::to_string(since));
            }
        });
        outOfList_ = std::move(stillOut);
    }

    void lookAtPassengers(const std::vector<Train>& trains) {
        std::map<GameObject*, std::string> riding;
        for (const Train& t : trains)
            for (const Ref<GameObject>& p : t.view->Passengers) {
                GameObject* person = p.get();
                if (!person) continue;
                auto [at, fresh] = riding.emplace(person, t.tag);
                if (!fresh && at->second != t.tag)
                    fault("a passenger in two lists", where(*person) + " in " + at->second + "'s and " + t.tag + "'s");
            }
        forEachTrailer([&](GameObject& o, game::TrailerActions& unit) {
            if (o.tag() != "DefaultTrailer") return;
            for (const Ref<GameObject>& p : unit.passengers)
                if (GameObject* person = p.get(); person && riding.contains(person))
                    fault("a loose trailer's slot names a listed passenger",
                          where(o) + " holds " + person->name() + " of " + riding[person] + "'s list");
        });
    }

    float carHeight() {
        if (carHeight_ == 0)
            if (GameObject* car = w_.findWithTag("Player"))
                if (auto* box = car->getComponent<BoxCollider>()) carHeight_ = box->size.y;
        return carHeight_;
    }

    World& w_;
    std::map<uint64_t, double> outOfList_;  // trailer → since when it is out of its car's list
    std::map<std::string, std::string> first_;
    float carHeight_ = 0;
};

class EveryLevelsTrains : public testing::TestWithParam<std::tuple<int, int>> {
protected:
    fs::path dir;
    void SetUp() override {
        SKIP_UNDER_NODE(convoy::test::node::kProgram);
        dir = fs::temp_directory_path() /
              ("convoy-trains-" + std::to_string(::getpid()) + "-" + std::to_string(std::get<0>(GetParam())) + "-" +
               std::to_string(std::get<1>(GetParam())));
        fs::remove_all(dir);
        fs::create_directories(dir);
        game::registerGame();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_P(EveryLevelsTrains, KeepTheirTrailersListedGroundedAndTheirPassengersApart) {
    const auto [level, seed] = GetParam();
    const std::string scene = "Level " + std::to_string(level), seedText = std::to_string(seed),
                      assets = CONVOY_SOURCE_DIR "/assets", data = (dir / "data").string();
    // The program's own command line for this run.
    const std::vector<std::string_view> args = {"--headless",        "--assets", assets,       "--data-dir", data,
                                                "--scene",           scene,      "--autoplay", "--seed",     seedText,
                                                "--until-level-end", "--grace",  "3"};
    const app::ParseResult parsed = app::parseArguments(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    app::Runner runner(*parsed.options);
    std::string error;
    ASSERT_TRUE(runner.start(error)) << error;
    TrainWatch watch(runner.world());
    for (int frame = 0; !runner.done(); ++frame) {
        runner.frame();
        if (frame % kFramesBetweenLooks == 0) watch.look();
    }
    ASSERT_FALSE(runner.stoppedAtCap()) << "the level did not end";
    game::GameManager* gm = game::GameManager::instance.get();
    ASSERT_TRUE(gm && gm->IsEndOfLevel());
    watch.look();
    // A trailer caught out of its list at the end is given its own removal time.
    for (const double end = runner.runSeconds(); runner.runSeconds() < end + kAfterTheEndSeconds;) {
        runner.frame();
        watch.look();
    }
    watch.lookAtTheGround();
    EXPECT_EQ(watch.faults(), "") << scene << " seed " << seed;
    EXPECT_TRUE(runner.finish(error)) << error;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndSeeds, EveryLevelsTrains,
                         testing::Combine(testing::Range(1, 11), testing::Values(1, 2, 3)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "Level" + std::to_string(std::get<0>(info.param)) + "Seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
