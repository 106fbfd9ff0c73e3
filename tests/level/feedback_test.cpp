// What the player feels of the game: the "+1" of each delivery and the level's music.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "game/fixtures.h"
#include "level/point_spawner_manual.h"
#include "level/rising_pop.h"
#include "platform/audio/audio.h"
#include "platform/services/app_settings.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "train/delivery_pops.h"
#include "train/player_actions.h"

using namespace convoy;
using namespace game;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

int objectsInPlay(const World& w) {
    int n = 0;
    w.forEachInPlay([&](GameObject&) { ++n; });
    return n;
}

// The player's car with its train and an assembly point, and the pops on a canvas.
struct Pops : ::testing::Test {
    gametest::FreshStore store;
    World w;
    PlayerActions* player = nullptr;
    DeliveryPops* pops = nullptr;
    GameObject* point = nullptr;

    void SetUp() override {
        w.registerScene("Pops", [](World& w) {
            GameObject& car = gametest::addCars(w);
            car.addComponent<PlayerActions>();
            GameObject& point = w.create("Point");
            point.setTag("AssemblyPoint");
            w.create("Points").addComponent<PointSpawnerManual>().currentAssemblyPoint = point.ref();
            GameObject& tmpl = w.createTemplate("PlusOne");
            tmpl.addComponent<RectTransform>();
            tmpl.addComponent<WorldLabel>();
            tmpl.addComponent<Text>().text = "+1";
            tmpl.addComponent<RisingPop>();
            GameObject& canvas = w.create("Canvas");
            canvas.addComponent<Canvas>();
            auto& p = w.create("DeliveryPops", &canvas).addComponent<DeliveryPops>();
            p.popTemplate = TemplateRef{tmpl.ref(), "PlusOne"};
            p.poolSize = 8;
        });
        ASSERT_TRUE(w.loadScene("Pops"));
        player = PlayerActions::instance.get();
        pops = w.findObjectOfType<DeliveryPops>();
        point = w.find("Point");
        ASSERT_TRUE(player && pops && point);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) w.frame(0.02f);
    }
    std::vector<RisingPop*> shown() {
        std::vector<RisingPop*> out;
        Transform& t = pops->transform();
        for (int i = 0; i < t.childCount(); ++i)
            if (auto* pop = t.child(i).gameObject().getComponent<RisingPop>(); pop && pop->gameObject().activeSelf())
                out.push_back(pop);
        return out;
    }
};

}  // namespace

TEST_F(Pops, ThePoolIsMadeAtTheStartAndShowsNothing) {
    frames(3);
    EXPECT_EQ(pops->transform().childCount(), 8);
    EXPECT_EQ(pops->shownCount(), 0);
}

TEST_F(Pops, EachDeliveryShowsOneRisingFadingPopOverThePointGoneAfterItsLife) {
    frames(2);
    player->score += 1;
    frames(1);
    std::vector<RisingPop*> now = shown();
    ASSERT_EQ(now.size(), 1u);
    RisingPop& pop = *now[0];
    auto& label = *pop.getComponent<WorldLabel>();
    EXPECT_TRUE(label.target == point->ref());
    const float firstHeight = label.offset.y;
    frames(30);
    EXPECT_GT(label.offset.y, firstHeight + 1.0f);
    EXPECT_LT(pop.getComponent<Text>()->color.a, 1.0f);
    frames(int(pop.lifeSeconds / 0.02f));
    EXPECT_EQ(pops->shownCount(), 0);
}

TEST_F(Pops, TwoDeliveriesInOneFrameShowTwoPopsSideBySide) {
    frames(2);
    player->score += 2;
    frames(1);
    ASSERT_EQ(pops->shownCount(), 2);
    const Vec3 a = shown()[0]->getComponent<WorldLabel>()->offset, b = shown()[1]->getComponent<WorldLabel>()->offset;
    EXPECT_NEAR(std::fabs(a.x - b.x), pops->sideStep, 1e-5f);
    EXPECT_FLOAT_EQ(a.y, b.y);
}

TEST_F(Pops, WithoutAnOpenPointThePopRisesOverTheCar) {
    w.findObjectOfType<PointSpawnerManual>()->currentAssemblyPoint = {};
    frames(2);
    player->score += 1;
    frames(1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_TRUE(shown()[0]->getComponent<WorldLabel>()->target == player->gameObject().ref());
}

// Deliveries every 0.15 s, as at a point: the pool covers them and nothing is made or destroyed.
TEST_F(Pops, ASteadyStreamOfDeliveriesReusesThePool) {
    frames(2);
    const int before = objectsInPlay(w);
    int most = 0;
    for (int i = 0; i < 200; ++i) {
        if (i % 7 == 0) ++player->score;  // 0.14 s apart
        frames(1);
        most = std::max(most, pops->shownCount());
    }
    EXPECT_EQ(objectsInPlay(w), before);
    EXPECT_GE(most, 6);  // 0.9 s of life over deliveries 0.14 s apart
    EXPECT_LE(most, 8);
}

// More deliveries at once than the pool holds: the oldest pops start again.
TEST_F(Pops, AFullPoolStartsItsOldestPopAgain) {
    frames(1);
    for (int i = 0; i < 10; ++i) {
        ++player->score;
        frames(1);
    }
    EXPECT_EQ(pops->shownCount(), 8);
    EXPECT_EQ(pops->transform().childCount(), 8);
    // The first two were started again: the youngest pops are the last two deliveries' and theirs.
    std::vector<float> ages;
    for (RisingPop* pop : shown()) ages.push_back(pop->age());
    std::sort(ages.begin(), ages.end());
    EXPECT_LT(ages[0], 0.03f);
    EXPECT_GT(ages.back(), 0.1f);
}

// --- music ------------------------------------------------------------------------------------

namespace {

struct Music : ::testing::Test {
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    World w;
    ~Music() override { audio::setMasterGain(1.0f); }

    AudioSource& start(bool soundOn) {
        settings::setSoundOn(Store::current(), soundOn);
        w.registerScene("Music", [](World& w) {
            auto& src = w.create("Music").addComponent<AudioSource>();
            src.clip = "music_park";
            src.volume = 0.12f;
            src.loop = true;
            src.playOnAwake = true;
        });
        EXPECT_TRUE(w.loadScene("Music"));
        w.frame(0.02f);
        return *w.find("Music")->getComponent<AudioSource>();
    }
};

}  // namespace

TEST_F(Music, PlaysItsLoopFromTheStartAndGoesOnPastTheClipsEnd) {
    AudioSource& music = start(true);
    ASSERT_GT(music.clipLength(), 7.0f);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FLOAT_EQ(audio::masterGain(), 1.0f);
    const int steps = int((music.clipLength() + 1.0f) / 0.1f);
    for (int i = 0; i < steps; ++i) w.frame(0.1f);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_LT(music.playbackPosition(), 1.5f);  // round again
}

// Sound off silences the music with everything else, through the master gain; the source
// keeps its clock, as every other sound does.
TEST_F(Music, SoundSwitchedOffSilencesItWithEverythingElse) {
    AudioSource& music = start(false);
    EXPECT_FLOAT_EQ(audio::masterGain(), 0.0f);
    EXPECT_TRUE(music.isPlaying());
}

// Each level plays its theme's loop, the tutorial the park's; the music is quieter than
// every effect the game plays.
TEST(MusicData, EveryLevelHasItsThemesLoopBelowEveryEffect) {
    const fs::path assets = fs::path(CONVOY_SOURCE_DIR) / "assets";
    auto read = [](const fs::path& p) {
        std::ifstream f(p);
        return json::parse(f);
    };
    float quietestEffect = 1.0f;
    std::function<void(const json&)> effects = [&](const json& o) {
        if (o.is_object()) {
            if (o.value("type", "") == "AudioSource") {
                const json f = o.value("fields", json::object());
                if (f.value("clip", "").rfind("music_", 0) != 0)
                    quietestEffect = std::min(quietestEffect, f.value("volume", 1.0f));
            }
            for (const auto& [k, v] : o.items()) effects(v);
        } else if (o.is_array()) {
            for (const json& v : o) effects(v);
        }
    };
    for (const auto& e : fs::directory_iterator(assets / "templates")) effects(read(e.path()));

    const std::map<std::string, std::string> theme = {
        {"Tutorial Level", "park"}, {"Level 1", "park"},  {"Level 2", "park"}, {"Level 3", "park"},
        {"Level 4", "beach"},       {"Level 5", "beach"}, {"Level 6", "snow"}, {"Level 7", "snow"},
        {"Level 8", "farm"},        {"Level 9", "farm"},  {"Level 10", "city"}};
    for (const auto& [scene, name] : theme) {
        const json file = read(assets / "scenes" / (scene + ".json"));
        effects(file);
        const json* music = nullptr;
        for (const json& o : file["objects"])
            if (o.value("name", "") == "Music") music = &o;
        ASSERT_NE(music, nullptr) << scene;
        bool hasSource = false;
        for (const json& c : (*music)["components"]) {
            if (c["type"] != "AudioSource") continue;
            hasSource = true;
            EXPECT_TRUE(c["fields"].value("playOnAwake", false)) << scene;
            EXPECT_EQ(c["fields"]["clip"], "music_" + name) << scene;
            EXPECT_TRUE(c["fields"].value("loop", false)) << scene;
            EXPECT_TRUE(fs::exists(assets / "audio" / ("music_" + name + ".wav"))) << scene;
        }
        EXPECT_TRUE(hasSource) << scene;
    }
    for (const auto& [scene, name] : theme) {
        const json file = read(assets / "scenes" / (scene + ".json"));
        for (const json& o : file["objects"])
            if (o.value("name", "") == "Music")
                for (const json& c : o["components"])
                    if (c["type"] == "AudioSource")
                        EXPECT_LT(c["fields"]["volume"].get<float>(), quietestEffect) << scene;
    }
}
