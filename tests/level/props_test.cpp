// Scenery that reacts to cars, and the small decorations that run by themselves.
#include <gtest/gtest.h>

#include <cmath>

#include "game/fixtures.h"
#include "level/atm_contact.h"
#include "level/auto_rotation.h"
#include "level/destroy_game_object.h"
#include "level/particle_on.h"
#include "level/smash_vegetable.h"
#include "level/text_follower.h"
#include "level/tree_actions.h"
#include "level/tree_animation.h"
#include "level/ui_manager.h"
#include "level/vox_auto_rotation.h"
#include "platform/anim/anim.h"
#include "platform/audio/audio.h"
#include "platform/core/trace.h"
#include "platform/render/effects.h"

using namespace convoy;
using namespace game;

namespace {

// Five cars parked at z = -30 (x = 0, 100, 200 ...), props built on demand at the origin.
struct Props : ::testing::Test {
    // Members are built in the order written and destroyed in reverse, so the world goes away
    // while the store and the sounds still exist. Keep the world below them.
    gametest::FreshStore store;
    gametest::ShippedSounds sounds;
    World w;
    GameObject* player = nullptr;
    GameObject* rival = nullptr;

    // Runs before each test body. A failed ASSERT here ends SetUp at once and makes gtest skip the
    // body, so tests may use both car pointers without checking them for null.
    void SetUp() override {
        w.registerScene("Props", [](World& w) {
            gametest::addCars(w);
            w.create("GameManager").addComponent<GameManager>();
            w.create("UI").addComponent<UIManager>();
        });
        ASSERT_TRUE(w.loadScene("Props"));
        player = w.find("PlayerCar");
        rival = w.find("EnemyOne");
        // Only y and z are overwritten. The cars keep their different x, so they stand side by
        // side and clear of a prop at the origin.
        for (GameObject* car : {player, rival}) car->transform().setPosition({car->transform().position().x, 0, -30});
        w.frame(0.02f);
    }
    // The quotient is rounded, not cut off, because 0.02 has no exact float form: 0.7 s has to
    // give 35 frames, and a quotient a hair below 35 would otherwise lose one.
    void frames(float seconds) {
        for (int i = 0, n = int(std::lround(seconds / 0.02f)); i < n; ++i) w.frame(0.02f);
    }
    // A prop with the given tag, a collider (trigger or solid) and an animator.
    GameObject& prop(const std::string& name, const std::string& tag, bool trigger = true) {
        // The animator gets no states, so nothing uses up a trigger: once a contact has set
        // "Contact" it stays set until the test resets it. Tests that expect a second contact have
        // to reset it first.
        GameObject& o = w.create(name);
        o.setTag(tag);
        auto& box = o.addComponent<BoxCollider>();
        box.isTrigger = trigger;
        box.size = {2, 2, 2};
        o.addComponent<Animator>();
        return o;
    }
    // Jumps to the origin and runs one frame so that the contact is noticed before the test looks.
    // A car that is already there does not enter again; call driveOut first to get a second entry.
    void driveIn(GameObject& car) {
        car.transform().setPosition({0, 0, 0});
        w.frame(0.02f);
    }
    // Keeps the current x, which is 0 after driveIn, so a car returns to z = -30 in the middle and
    // not to the lane it started in.
    void driveOut(GameObject& car) {
        car.transform().setPosition({car.transform().position().x, 0, -30});
        w.frame(0.02f);
    }
    GameObject& visitor(const std::string& tag) {
        GameObject& o = w.create("Visitor" + tag);
        o.setTag(tag);
        o.transform().setPosition({0, 0, -30});
        gametest::makeCarBody(o);
        return o;
    }
};

// A tree with its leaves and its rustle.
TreeActions& makeTree(World& w, GameObject& tree, const char* clip) {
    // Leaves and sound are made silent before the component gets their addresses, so anything a
    // test later finds playing was started by a contact. Run a frame after this call before
    // driving a car in.
    auto& t = tree.addComponent<TreeActions>();
    auto& leaves = w.create("Leaves", &tree).addComponent<ParticleSystem>();
    leaves.playOnAwake = false;
    leaves.looping = false;
    leaves.stop();  // added in play: it was enabled, and played, at once
    leaves.clear();
    t.leafFX = &leaves;
    auto& s = tree.addComponent<AudioSource>();
    s.clip = clip;
    t.audio = &s;
    return t;
}

}  // namespace

TEST_F(Props, ATreeShakesForEveryCarAndRustlesAgainOnlyOnceTheSoundHasEnded) {
    // Capture has to begin before the first contact, as both hits are looked up in the one
    // captured text at the end.
    Trace::instance().captureToMemory();
    GameObject& tree = prop("Oak", "Tree");
    TreeActions& t = makeTree(w, tree, "whoosh");  // 0.5 s at pitch 1
    w.frame(0.02f);
    Animator& anim = *tree.getComponent<Animator>();
    AudioSource& sound = *t.audio;

    driveIn(*player);
    EXPECT_TRUE(anim.isTriggerSet("Contact"));
    EXPECT_TRUE(t.leafFX->isPlaying());
    ASSERT_TRUE(sound.isPlaying());
    // Kept for the second contact. An unchanged pitch together with a playback position that has
    // not gone back shows that the running sound was left alone.
    const float pitch = sound.pitch;
    EXPECT_GE(pitch, 0.8f);
    EXPECT_LE(pitch, 1.2f);
    // Without this reset the check after the second car would pass on the trigger left over from
    // the first.
    anim.resetTrigger("Contact");
    frames(0.1f);
    const float played = sound.playbackPosition();

    driveIn(*rival);  // a second car while the rustle still plays
    EXPECT_TRUE(anim.isTriggerSet("Contact")) << "the shake plays again";
    EXPECT_EQ(sound.pitch, pitch);
    EXPECT_GE(sound.playbackPosition(), played) << "the sound was not restarted";
    anim.resetTrigger("Contact");

    // The slowest allowed pitch, 0.8, stretches the 0.5 s clip to 0.625 s, so 0.7 s is enough for
    // whatever pitch was picked.
    frames(0.7f);
    EXPECT_FALSE(sound.isPlaying());
    // The player has been standing inside the trigger since the first contact and must leave
    // before it can enter again.
    driveOut(*player);
    driveIn(*player);
    EXPECT_TRUE(anim.isTriggerSet("Contact"));
    EXPECT_TRUE(sound.isPlaying()) << "the rustle plays again once the first has ended";
    // One frame has passed since the contact, which at pitch 1.2 is 0.024 s of sound. A position
    // under 0.05 therefore means a fresh start.
    EXPECT_LT(sound.playbackPosition(), 0.05f);
    // The text is copied into a string before the trace is closed, so the checks below do not
    // depend on the trace's own buffer.
    const std::string trace = Trace::instance().captured();
    Trace::instance().close();
    EXPECT_NE(trace.find(R"("type":"prop.hit","prop":"Oak","kind":"Tree","car":"Player")"), std::string::npos) << trace;
    // The trace does not use the object names for cars: the objects that hit the tree are called
    // PlayerCar and EnemyOne.
    EXPECT_NE(trace.find(R"("type":"prop.hit","prop":"Oak","kind":"Tree","car":"William")"), std::string::npos);
}

// The same component and the same clip as for a tree, with only the tag changed. The pitch range
// begins where the tree's ends, at 1.2, and the volume is one fixed value.
TEST_F(Props, AnUmbrellaCreaksHigherAndSofter) {
    GameObject& umbrella = prop("Parasol", "Umbrella");
    TreeActions& t = makeTree(w, umbrella, "whoosh");
    w.frame(0.02f);
    driveIn(*player);
    EXPECT_TRUE(umbrella.getComponent<Animator>()->isTriggerSet("Contact"));
    // The leaves are wired up here as well, so their silence comes from the tag and not from an
    // unset pointer.
    EXPECT_FALSE(t.leafFX->isPlaying()) << "umbrellas have no leaves";
    ASSERT_TRUE(t.audio->isPlaying());
    EXPECT_GE(t.audio->pitch, 1.2f);
    EXPECT_LE(t.audio->pitch, 1.5f);
    EXPECT_EQ(t.audio->volume, 0.15f);
}

TEST_F(Props, ASnowmanReactsToTheFirstCarOnly) {
    GameObject& snowman = prop("Frosty", "Snowman");
    // Neither leaves nor a sound are assigned, so the contact has to work with both left unset.
    TreeActions& t = snowman.addComponent<TreeActions>();
    w.frame(0.02f);
    Animator& anim = *snowman.getComponent<Animator>();
    driveIn(*rival);
    EXPECT_TRUE(t._isAnimPlay);
    EXPECT_TRUE(anim.isTriggerSet("Contact"));
    anim.resetTrigger("Contact");
    // Tries both ways to set it off again: another car entering while the first is still inside,
    // then the first car leaving and coming back. The trigger was reset just before, so either one
    // would show.
    driveIn(*player);
    driveOut(*player);
    driveOut(*rival);
    driveIn(*rival);
    EXPECT_FALSE(anim.isTriggerSet("Contact"));
}

TEST_F(Props, APropWithAnotherTagIsInert) {
    GameObject& rock = prop("Rock", "Untagged");
    // Animator, leaves and sound are the same as in the tree test. The tag is the only difference,
    // so it alone decides that nothing happens.
    TreeActions& t = makeTree(w, rock, "whoosh");
    w.frame(0.02f);
    driveIn(*player);
    EXPECT_FALSE(rock.getComponent<Animator>()->isTriggerSet("Contact"));
    EXPECT_FALSE(t.audio->isPlaying());
}

TEST_F(Props, AVegetableIsSquashedOnceAndStaysAtTheFirstWeight) {
    GameObject& pumpkin = prop("Pumpkin", "Untagged");
    auto& shape = pumpkin.addComponent<BlendShape>();
    auto& veg = pumpkin.addComponent<SmashVegetable>();
    w.frame(0.02f);
    EXPECT_EQ(shape.weight, 0.0f);
    driveIn(*player);
    EXPECT_EQ(shape.weight, 75.0f);
    // The flag is down once the squash has happened, and the second car below finds it so.
    EXPECT_FALSE(veg.isSmashOn);
    // Changed between the two contacts so that a second squash could be seen: it would write 20,
    // while a vegetable that is done keeps 75.
    veg.smashValue = 20.0f;
    driveOut(*player);
    driveIn(*rival);
    EXPECT_EQ(shape.weight, 75.0f);
}

TEST_F(Props, ACashMachineSpraysTenWhiteNotesForEveryBump) {
    GameObject& atm = prop("Atm", "Untagged", false);
    auto& money = w.create("Money", &atm).addComponent<ParticleSystem>();
    money.playOnAwake = false;
    // Size and colour start out different from what is expected at the end (0.4 and green against
    // 0.1 and white), so the final loop proves that the contact sets them.
    money.startSize = 0.4f;
    money.startColor = {0, 1, 0, 1};
    // Long enough for the first ten notes to be still alive at the second count. Both bumps
    // together take eight frames, or 0.16 s.
    money.startLifetime = 5.0f;
    money.stop();  // added in play: it was enabled, and played, at once
    money.clear();
    atm.addComponent<AtmContact>()._money = &money;
    // A car's body is dynamic: the machine is solid and static.
    GameObject& car = w.create("DynamicCar");
    car.setTag("Player");
    auto& rb = car.addComponent<Rigidbody>();
    // With gravity on, the car would fall away from z = -5 before it is put against the machine.
    rb.useGravity = false;
    car.addComponent<BoxCollider>().size = {1, 1, 1};
    car.transform().setPosition({0, 0, -5});
    w.frame(0.02f);
    for (int bump = 1; bump <= 2; ++bump) {
        // The machine's box reaches z = 1 and the car's box, half a unit deep on this side,
        // reaches back to 0.7. The two overlap by 0.3, which makes the contact.
        car.transform().setPosition({0, 0, 1.2f});
        // Clears the speed left from the last push, so that the car starts each bump from rest.
        rb.velocity = {};
        w.frame(0.02f);
        w.frame(0.02f);
        // The count adds up over the bumps, 10 and then 20. Notes sprayed on each frame of contact
        // would give more, as two frames pass before the count.
        EXPECT_EQ(money.particleCount(), 10 * bump);
        car.transform().setPosition({0, 0, -5});
        rb.velocity = {};
        w.frame(0.02f);
        w.frame(0.02f);
    }
    for (const Particle& p : money.particles()) {
        EXPECT_FLOAT_EQ(p.size, 0.1f);
        EXPECT_TRUE(p.color == Color::white());
    }
}

// The tag is also used as the name of the generated test, so it must be unique in the table and
// hold only letters, digits or underscores.
struct NotACarCase {
    const char* tag;
};

class PropsIgnore : public Props, public ::testing::WithParamInterface<NotACarCase> {};

TEST_P(PropsIgnore, TrailersAndPassengersAreNoCars) {
    const char* tag = GetParam().tag;
    GameObject& tree = prop("Tree", "Tree");
    TreeActions& t = makeTree(w, tree, "whoosh");
    GameObject& veg = prop("Veg", "Untagged");
    veg.transform().setPosition({0, 0, 3});
    auto& shape = veg.addComponent<BlendShape>();
    veg.addComponent<SmashVegetable>();
    GameObject& atm = prop("Atm", "Untagged", false);
    atm.transform().setPosition({0, 0, 6});
    auto& money = w.create("Money", &atm).addComponent<ParticleSystem>();
    money.stop();
    money.clear();
    atm.addComponent<AtmContact>()._money = &money;
    GameObject& o = w.create("Visitor");
    o.setTag(tag);
    auto& rb = o.addComponent<Rigidbody>();
    rb.useGravity = false;
    // Centred at z = 3, the box spans -1 to 7. The props stand at 0, 3 and 6 with boxes two units
    // deep, so one move touches the tree, the vegetable and the machine together.
    o.addComponent<BoxCollider>().size = {1, 1, 8};  // reaches all three props
    o.transform().setPosition({0, 0, -30});
    w.frame(0.02f);
    o.transform().setPosition({0, 0, 3});
    // Five frames of standing inside, so a reaction that came a few frames late would be noticed
    // too.
    frames(0.1f);
    EXPECT_FALSE(tree.getComponent<Animator>()->isTriggerSet("Contact"));
    EXPECT_FALSE(t.audio->isPlaying());
    EXPECT_EQ(shape.weight, 0.0f);
    EXPECT_EQ(money.particleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PropsIgnore,
                         ::testing::Values(NotACarCase{"PlayerTrailer"}, NotACarCase{"DefaultTrailer"},
                                           NotACarCase{"Person"}, NotACarCase{"AvailablePerson"}),
                         [](const auto& info) { return std::string(info.param.tag); });

TEST_F(Props, ARotatorOnALooseTrailerStopsAndTurnsAgainOnceCollected) {
    GameObject& trailer = w.create("Trailer");
    trailer.setTag("PlayerTrailer");
    GameObject& fan = w.create("Fan", &trailer);
    auto& r = fan.addComponent<AutoRotation>();
    r.rotationSpeed = 30.0f;
    // The rotator follows this object's tag, and the test changes the tag while the fan runs. The
    // tag therefore has to be read again during play and not only at the start.
    r.parentObject = trailer.ref();
    frames(1.0f);
    // One frame turns the fan by 30 x 0.02 = 0.6 degrees. The tolerance of 0.5 is smaller than
    // that, so a single frame too many or too few fails.
    EXPECT_NEAR(fan.transform().eulerAngles().z, 30.0f, 0.5f);
    trailer.setTag("DefaultTrailer");
    frames(1.0f);
    EXPECT_NEAR(fan.transform().eulerAngles().z, 30.0f, 0.5f) << "still while loose";
    // A different tag from the first one, so turning is not tied to the player's trailer. The
    // angle goes on from 30 to 60 and does not jump ahead for the second spent standing still.
    trailer.setTag("AshleyTrailer");
    frames(1.0f);
    EXPECT_NEAR(fan.transform().eulerAngles().z, 60.0f, 0.5f);
    r.parentObject = nullptr;  // none at all: it always turns
    frames(1.0f);
    EXPECT_NEAR(fan.transform().eulerAngles().z, 90.0f, 0.5f);
}

struct AxisCase {
    const char* name;
    bool multi, x, y, z;
    Vec3 turned;  // degrees after one second at 10 degrees per second
    bool xAfter, yAfter, zAfter;
};

class VoxAxes : public Props, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(VoxAxes, TurnsAboutTheFirstChosenAxis) {
    const AxisCase c = GetParam();
    GameObject& o = w.create("Spinner");
    auto& r = o.addComponent<vox_AutoRotation>();
    r.rotationSpeed = 10.0f;
    r.isMultyAxis = c.multi;
    r.xAxis = c.x;
    r.yAxis = c.y;
    r.zAxis = c.z;
    frames(1.0f);
    const Quat expected = Quat::fromEuler(c.turned);
    // Rotations are compared as quaternions because one orientation can have several sets of Euler
    // angles. The tolerance also allows for fifty small turns about three axes, which need not add
    // up exactly to (10, 10, 10).
    EXPECT_TRUE(approxEqual(o.transform().localRotation(), expected, 0.2f))
        << o.transform().localEulerAngles().x << " " << o.transform().localEulerAngles().y << " "
        << o.transform().localEulerAngles().z;
    // With several axes chosen, x beats y and y beats z, and the losers are switched off: x and z
    // together come back as x alone.
    EXPECT_EQ(r.xAxis, c.xAfter);
    EXPECT_EQ(r.yAxis, c.yAfter);
    EXPECT_EQ(r.zAxis, c.zAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VoxAxes,
    ::testing::Values(AxisCase{"defaultZ", false, false, false, true, {0, 0, 10}, false, false, true},
                      AxisCase{"xAndZ", false, true, false, true, {10, 0, 0}, true, false, false},
                      AxisCase{"yAndZ", false, false, true, true, {0, 10, 0}, false, true, false},
                      AxisCase{"allThree", false, true, true, true, {10, 0, 0}, true, false, false},
                      AxisCase{"none", false, false, false, false, {0, 0, 0}, false, false, false},
                      AxisCase{"multiAxis", true, true, false, true, {10, 10, 10}, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Props, ALabelGlidesAfterItsTargetByAShareOfTheDistance) {
    GameObject& target = w.create("Target");
    target.transform().setPosition({10, 0, 0});
    GameObject& label = w.create("Label");
    auto& f = label.addComponent<TextFollower>();
    f.target = target.ref();
    f.smoothFactor = 0.0f;
    // A step covers min(1, frame time x factor) of the distance that is left, so 0 gives no
    // movement at all.
    w.frame(0.02f);
    EXPECT_TRUE(approxEqual(label.transform().position(), {0, 0, 0})) << "a factor of 0 stands still";
    f.smoothFactor = 5.0f;  // 0.02 s x 5: a tenth of the way per frame
    w.frame(0.02f);
    EXPECT_TRUE(approxEqual(label.transform().position(), {1, 0, 0}, 1e-4f));
    f.smoothFactor = 500.0f;  // more than the whole way is capped at the target
    // 0.02 x 500 is 10, ten times the remaining distance. Without the cap the label would shoot
    // from x = 1 past the target to 91.
    w.frame(0.02f);
    EXPECT_TRUE(approxEqual(label.transform().position(), {10, 0, 0}, 1e-4f));
}

// Ranks count from zero: 0 is first place and 4 is fifth.
struct WinnerCase {
    const char* name;
    bool ended;
    int32_t rank;
    bool on;
};

class WinnerEffects : public Props, public ::testing::WithParamInterface<WinnerCase> {};

TEST_P(WinnerEffects, GoOffOnlyForAFirstPlaceAtTheEnd) {
    const WinnerCase c = GetParam();
    GameObject& confetti = w.create("Confetti");
    // Switched off beforehand, so finding it active at the end can only mean that it was turned on
    // during the frames.
    confetti.setActive(false);
    w.create("Effects").addComponent<ParticleOn>()._particles.add(confetti.ref());
    GameManager::instance->setIsEndOfLevel(c.ended);
    // The ranks are worked out from the scores on every physics tick; hold the wanted one.
    UIManager& ui = *UIManager::instance;
    for (int i = 0; i < 10; ++i) {
        // Written again before each frame because a physics tick in the frame before may have
        // replaced it with the rank from the scores.
        ui.playerRank = c.rank;
        w.frame(0.005f);
    }
    ui.playerRank = c.rank;
    w.frame(0.005f);
    EXPECT_EQ(confetti.activeSelf(), c.on);
}

// Two conditions have to hold together, the end of the level and rank 0. The other three rows each
// break just one of them.
INSTANTIATE_TEST_SUITE_P(Table, WinnerEffects,
                         ::testing::Values(WinnerCase{"firstAtTheEnd", true, 0, true},
                                           WinnerCase{"secondAtTheEnd", true, 1, false},
                                           WinnerCase{"fifthAtTheEnd", true, 4, false},
                                           WinnerCase{"firstWhilePlaying", false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Props, AnObjectRemovesItselfAfterItsTime) {
    GameObject& emoji = w.create("Emoji");
    // Comes before the component is added, so that the component has no active moment in which its
    // clock could start.
    emoji.setActive(false);
    emoji.addComponent<DestroyGameObject>().destroyTime = 1.5f;
    // The object is gone by the end of the test and the plain reference with it. The Ref can still
    // be asked whether its object exists.
    const Ref<GameObject> r = emoji.ref();
    // Twice the destroy time, so a clock that ran while the object is inactive would have removed
    // it by now.
    frames(3.0f);
    EXPECT_TRUE(r.exists()) << "the clock starts when it is enabled";
    emoji.setActive(true);
    frames(1.4f);
    EXPECT_TRUE(r.exists());
    // Brings the active time to 1.6 s, just past 1.5. The check before it stood at 1.4.
    frames(0.2f);
    EXPECT_FALSE(r.exists());
}

TEST_F(Props, NeighbouringTreesStartSwayingOutOfStep) {
    std::vector<TreeAnimation*> trees;
    for (int i = 0; i < 6; ++i) {
        GameObject& o = w.create("Sway" + std::to_string(i));
        // The animator is in place before TreeAnimation is added. The test does not assign
        // _treeAnim itself, yet reads it below.
        o.addComponent<Animator>();
        trees.push_back(&o.addComponent<TreeAnimation>());
    }
    w.frame(0.02f);
    std::set<float> delays;
    for (TreeAnimation* t : trees) {
        EXPECT_GE(t->_startDelay, 0.05f);
        EXPECT_LE(t->_startDelay, 0.95f);
        delays.insert(t->_startDelay);
        // Tied to the component's own clock instead of a fixed answer: the animator is on exactly
        // when that clock has reached the delay.
        EXPECT_EQ(t->_treeAnim->enabled(), t->_currentTime >= t->_startDelay);
    }
    // Two different delays among six trees are enough. The values are random, so asking for six
    // different ones would demand more than chance promises.
    EXPECT_GT(delays.size(), 1u);
    // Together with the first frame this passes the longest allowed delay, 0.95 s.
    frames(1.0f);
    for (TreeAnimation* t : trees) EXPECT_TRUE(t->_treeAnim->enabled());
}
