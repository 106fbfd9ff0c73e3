#include <gtest/gtest.h>

#include "platform/anim/anim.h"
#include "platform/core/log.h"

using namespace convoy;

namespace {

// Stands in for anything with a "color" field (a mesh renderer, an image, a text).
struct Tinted : Component {
    int32_t order = 0;
    Color color = Color::white();
    static void describe(TypeBuilder<Tinted>& t) {
        t.name("Tinted").field("order", &Tinted::order).field("color", &Tinted::color);
    }
};

// The object's name is what currentState() reports and play() looks for. States are tried in the
// order of these calls, so the order within a test is part of what it tests.
GameObject& addState(World& w, GameObject& owner, const std::string& name, std::vector<std::string> conditions) {
    GameObject& s = w.create(name, &owner);
    // State objects are switched off and only hold data. The animator reads them all the same, as
    // the tests below show.
    s.setActive(false);
    auto& st = s.addComponent<AnimatorState>();
    for (auto& c : conditions) st.conditions.add(c);
    return s;
}

// An empty target means the animator's own object; otherwise it is the path of a child. A blend
// weight takes only the x of from and to, and colour tracks leave both empty and fill in fromColor
// and toColor afterwards.
AnimationTrack& addTrack(GameObject& state, AnimProperty property, Vec3 from, Vec3 to, float duration,
                         Easing easing = Easing::Linear, std::string target = "") {
    auto& t = state.addComponent<AnimationTrack>();
    t.property = property;
    t.from = from;
    t.to = to;
    t.duration = duration;
    t.easing = easing;
    t.target = std::move(target);
    return t;
}

// At the default step twenty frames make a second, so run(w, 2) is 0.1 s. The times noted in the
// tests rest on this.
void run(World& w, int frames, float dt = 0.05f) {
    for (int i = 0; i < frames; ++i) w.frame(dt);
}

void expectVec(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(Animator, ParametersBySetAndGet) {
    World w;
    auto& a = w.create("A").addComponent<Animator>();
    // Names that were not set before can be read without harm: they give false, 0 and not set.
    EXPECT_FALSE(a.getBool("Walk"));
    EXPECT_EQ(a.getFloat("speed"), 0.0f);
    EXPECT_FALSE(a.isTriggerSet("Contact"));
    a.setBool("Walk", true);
    a.setFloat("speed", 0.75f);
    a.setTrigger("Contact");
    EXPECT_TRUE(a.getBool("Walk"));
    EXPECT_EQ(a.getFloat("speed"), 0.75f);
    EXPECT_TRUE(a.isTriggerSet("Contact"));
    a.resetTrigger("Contact");
    EXPECT_FALSE(a.isTriggerSet("Contact"));
    a.resetTrigger("Walk");  // not a trigger: left alone
    EXPECT_TRUE(a.getBool("Walk"));
    a.setBool("Walk", false);
    EXPECT_FALSE(a.getBool("Walk"));
    // A trigger that no state uses stays set.
    a.setTrigger("Unused");
    run(w, 3);
    EXPECT_TRUE(a.isTriggerSet("Unused"));
}

// Ids taken once and set every frame drive the same parameters as the names: before and after
// the states are read, next to parameters set by name and added later, and through a rebuild.
TEST(Animator, ParameterIdsSetTheSameParametersAsTheirNames) {
    World w;
    GameObject& o = w.create("Person");
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Walk", {"Walk"});
    addState(w, o, "Idle", {});

    const Animator::ParamId walk = a.paramId("Walk");  // before the states are read
    EXPECT_FALSE(a.getBool("Walk"));                   // taking an id sets nothing
    a.setBool(walk, true);
    EXPECT_TRUE(a.getBool("Walk"));
    // This first step reads the states. The id was taken before that and still has to lead to the
    // parameter used by the Walk condition.
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Walk");

    // A name first used after the id, by name and by its own id, leaves the first id alone.
    a.setBool("Later", true);
    const Animator::ParamId later = a.paramId("Later");
    EXPECT_TRUE(a.getBool("Later"));
    a.setBool(walk, false);
    EXPECT_FALSE(a.getBool("Walk"));
    EXPECT_TRUE(a.getBool("Later"));
    a.setBool(later, false);
    EXPECT_FALSE(a.getBool("Later"));
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Idle");

    // The same name gives the same id; setting by name is seen through it.
    EXPECT_EQ(a.paramId("Walk").index, walk.index);
    EXPECT_NE(later.index, walk.index);
    a.setBool("Walk", true);
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Walk");

    // A state added in code and a rebuild keep the ids pointing at their names.
    addState(w, o, "Run", {"Run"});
    // The states have been read by now, so Run would stay unknown without this call. Parameters
    // keep their values and ids keep their meaning through it.
    a.rebuild();
    const Animator::ParamId runId = a.paramId("Run");
    a.setBool(walk, false);
    a.setBool(runId, true);
    run(w, 1);
    // Run was added after Idle, which has no conditions, and is chosen all the same. A state
    // without conditions does not block the later ones; it is used when nothing else matches.
    EXPECT_EQ(a.currentState(), "Run");
    EXPECT_FALSE(a.getBool("Walk"));

    // A default id sets nothing; a float turned into a bool through its id reads as by name.
    a.setBool(Animator::ParamId{}, true);
    EXPECT_FALSE(a.getBool("Walk"));
    EXPECT_FALSE(a.getBool("Later"));
    EXPECT_TRUE(a.getBool("Run"));
    a.setFloat("speed", 2.0f);
    a.setBool(a.paramId("speed"), true);
    EXPECT_TRUE(a.getBool("speed"));
    // Setting a bool over the float changes the kind of the parameter to bool and not to trigger,
    // so isTriggerSet still says no.
    EXPECT_FALSE(a.isTriggerSet("speed"));
}

// An animator that had no states when it was first stepped stays still while it has none,
// states added in code take effect with rebuild(), and play() reads them too.
TEST(Animator, StatesAddedToAnAnimatorThatHadNoneTakeEffectOnRebuild) {
    World w;
    GameObject& o = w.create("Late");
    auto& a = o.addComponent<Animator>();
    a.setBool("Up", true);
    // The first of these steps finds no states and remembers that, which is why the state added
    // below is not noticed by itself.
    run(w, 3);
    EXPECT_EQ(a.currentState(), "");

    GameObject& up = addState(w, o, "Up", {"Up"});
    addTrack(up, AnimProperty::Position, {0, 0, 0}, {0, 2, 0}, 0.1f);
    run(w, 2);
    EXPECT_EQ(a.currentState(), "");  // read once already: the new state waits for a rebuild
    expectVec(o.transform().localPosition(), {0, 0, 0});

    a.rebuild();
    // Four frames are 0.2 s for a clip of 0.1 s. The bool is still set, so the state stays and
    // holds its end position.
    run(w, 4);
    EXPECT_EQ(a.currentState(), "Up");
    expectVec(o.transform().localPosition(), {0, 2, 0});

    // A second animator, never stepped before its states came, reads them by itself.
    GameObject& o2 = w.create("Fresh");
    // Keeps the animator from being stepped until its state and track are complete. Switching it
    // on later makes the first step find them.
    o2.setActive(false);
    auto& b = o2.addComponent<Animator>();
    GameObject& pop = addState(w, o2, "Pop", {});
    addTrack(pop, AnimProperty::Scale, {1, 1, 1}, {3, 3, 3}, 0.1f);
    o2.setActive(true);
    run(w, 4);
    EXPECT_EQ(b.currentState(), "Pop");
    expectVec(o2.transform().localScale(), {3, 3, 3});
    EXPECT_TRUE(b.play("Pop"));
}

TEST(Animator, OneOfManyAnimatorsWithoutStatesRebuiltWithOneAnimatesWhileTheOthersStayStill) {
    World w;
    std::vector<GameObject*> objects;
    std::vector<Animator*> animators;
    for (int i = 0; i < 5; ++i) {
        GameObject& o = w.create("Still " + std::to_string(i));
        objects.push_back(&o);
        animators.push_back(&o.addComponent<Animator>());
    }
    run(w, 3);
    // The middle one gets a state; the first goes; one more comes with a state of its own.
    GameObject& up = addState(w, *objects[2], "Up", {});
    addTrack(up, AnimProperty::Position, {0, 0, 0}, {0, 2, 0}, 0.1f);
    animators[2]->rebuild();
    w.destroy(*objects[0]);
    GameObject& late = w.create("Late");
    late.setActive(false);
    auto& b = late.addComponent<Animator>();
    GameObject& pop = addState(w, late, "Pop", {});
    addTrack(pop, AnimProperty::Scale, {1, 1, 1}, {3, 3, 3}, 0.1f);
    late.setActive(true);
    run(w, 4);
    EXPECT_EQ(animators[2]->currentState(), "Up");
    expectVec(objects[2]->transform().localPosition(), {0, 2, 0});
    EXPECT_EQ(b.currentState(), "Pop");
    expectVec(late.transform().localScale(), {3, 3, 3});
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(animators[size_t(i)]->currentState(), "");
        expectVec(objects[size_t(i)]->transform().localPosition(), {0, 0, 0});
    }
    // Switched off and on again, and given a state then, an idle one animates as well.
    objects[4]->setActive(false);
    run(w, 1);
    GameObject& down = addState(w, *objects[4], "Down", {});
    addTrack(down, AnimProperty::Position, {0, 0, 0}, {0, -1, 0}, 0.1f);
    objects[4]->setActive(true);
    animators[4]->rebuild();
    run(w, 4);
    EXPECT_EQ(animators[4]->currentState(), "Down");
    expectVec(objects[4]->transform().localPosition(), {0, -1, 0});
    EXPECT_EQ(w.system<AnimationSystem>().animatorCount(), 5);
}

TEST(Animator, TriggerIsConsumedByOneTransitionAndTheClipReturnsToDefault) {
    World w;
    GameObject& o = w.create("Tree");
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Idle", {});
    GameObject& sway = addState(w, o, "Sway", {"Contact"});
    addTrack(sway, AnimProperty::Rotation, {0, 0, 0}, {0, 0, 20}, 0.3f);
    // Waits for the same trigger and has a constant scale of 2, so entering it even for one frame
    // would be visible in the object's scale.
    GameObject& also = addState(w, o, "AlsoOnContact", {"Contact"});
    addTrack(also, AnimProperty::Scale, {2, 2, 2}, {2, 2, 2}, 0.3f);

    run(w, 1);
    EXPECT_EQ(a.currentState(), "Idle");
    a.setTrigger("Contact");
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Sway");
    // Entering Sway uses up the trigger in the same step. That is why the state below it does not
    // follow on the next one.
    EXPECT_FALSE(a.isTriggerSet("Contact"));
    run(w, 2);
    EXPECT_EQ(a.currentState(), "Sway");  // the second trigger state never sees it
    expectVec(o.transform().localScale(), {1, 1, 1});

    // Firing again while the clip plays starts it over.
    const float before = a.stateTime();
    a.setTrigger("Contact");
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Sway");
    // Three frames had been played before the second trigger. A time shorter than that means that
    // the clip began again and did not simply go on.
    EXPECT_LT(a.stateTime(), before);

    run(w, 10);  // 0.5 s: the 0.3 s clip has ended
    EXPECT_EQ(a.currentState(), "Idle");
    // Back in a state that does not rotate: the rotation is at rest again.
    expectVec(o.transform().localEulerAngles(), {0, 0, 0}, 1e-3f);
}

// One row of parameters with the state they should lead to. The idle field sets the parameter
// called "Idle1", not "Idle".
struct BoolCase {
    bool walk, idle, onTrailer;
    float speed;
    std::string expected;
};

class AnimatorBools : public ::testing::TestWithParam<BoolCase> {};

TEST_P(AnimatorBools, ConditionsChooseTheFirstMatchingState) {
    const BoolCase c = GetParam();
    World w;
    GameObject& o = w.create("Person");
    auto& a = o.addComponent<Animator>();
    addState(w, o, "OnTrailer", {"OnTrailer"});
    // Both conditions have to hold, and the comparison is strict: a speed of exactly 0.5 falls
    // through to Walk while 0.6 gives Run. Run stands above Walk, or Walk would take its place.
    addState(w, o, "Run", {"Walk==true", "speed>0.5"});
    addState(w, o, "Walk", {"Walk"});
    // Spaces around == are accepted, and an exclamation mark asks for the opposite. With both
    // bools set this state is ruled out by its second condition.
    addState(w, o, "Idle", {"Idle1 == true", "!Walk"});
    addState(w, o, "Nothing", {});
    a.setBool("Walk", c.walk);
    a.setBool("Idle1", c.idle);
    a.setBool("OnTrailer", c.onTrailer);
    a.setFloat("speed", c.speed);
    run(w, 1);
    EXPECT_EQ(a.currentState(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Person, AnimatorBools,
    ::testing::Values(BoolCase{false, false, false, 0.0f, "Nothing"}, BoolCase{true, false, false, 0.0f, "Walk"},
                      BoolCase{true, false, false, 0.5f, "Walk"}, BoolCase{true, false, false, 0.6f, "Run"},
                      BoolCase{false, true, false, 0.0f, "Idle"}, BoolCase{true, true, false, 0.0f, "Walk"},
                      BoolCase{true, true, true, 1.0f, "OnTrailer"}));

TEST(Animator, BoolStateIsLeftWhenItsConditionGoesAndHoldsItsEndPose) {
    World w;
    GameObject& o = w.create("Row");
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Up", {});
    GameObject& down = addState(w, o, "Down", {"Down"});
    addTrack(down, AnimProperty::Position, {0, 0, 0}, {0, -3, 0}, 0.2f);
    a.setBool("Down", true);
    // A full second for a clip of 0.2 s. A state entered through a bool is not left when its clip
    // ends, unlike one entered through a trigger, but stays while the bool is set.
    run(w, 20);
    EXPECT_EQ(a.currentState(), "Down");
    expectVec(o.transform().localPosition(), {0, -3, 0});
    a.setBool("Down", false);
    run(w, 1);
    EXPECT_EQ(a.currentState(), "Up");
    // Up has no tracks of its own. The position still goes back, because a value that the new
    // state does not animate returns to what it was at rest.
    expectVec(o.transform().localPosition(), {0, 0, 0});
}

struct EaseCase {
    Easing easing;
    float atQuarter;  // eased fraction half way through the clip
};

class AnimatorEasing : public ::testing::TestWithParam<EaseCase> {};

TEST_P(AnimatorEasing, MoveClipReachesItsTarget) {
    const EaseCase c = GetParam();
    World w;
    GameObject& o = w.create("Mover");
    GameObject& body = w.create("Body", &o);
    auto& a = o.addComponent<Animator>();
    GameObject& move = addState(w, o, "Move", {"Go"});
    // Each axis covers a different distance and one runs backwards, so mixed-up axes or a lost
    // sign would show.
    const Vec3 from{1, 0, 0}, to{3, 4, -6};
    addTrack(move, AnimProperty::Position, from, to, 0.5f, c.easing, "Body");
    a.setBool("Go", true);
    run(w, 5);  // 0.25 s of 0.5 s
    // For EaseIn the fraction is 0.25: (1, 0, 0) plus a quarter of (2, 4, -6) is (1.5, 1, -1.5).
    expectVec(body.transform().localPosition(), from + (to - from) * c.atQuarter, 1e-3f);
    run(w, 10);
    // Compared without a tolerance, so the end of the clip must give the target value itself and
    // not one with rounding errors from blending.
    EXPECT_EQ(body.transform().localPosition(), to);  // exactly on target once ended
    expectVec(o.transform().localPosition(), {0, 0, 0});
}

// The curves are quadratic. Half way through, EaseIn gives 0.5 x 0.5 = 0.25, EaseOut gives 1 -
// 0.25 = 0.75, and the other two give 0.5.
INSTANTIATE_TEST_SUITE_P(Easings, AnimatorEasing,
                         ::testing::Values(EaseCase{Easing::Linear, 0.5f}, EaseCase{Easing::EaseIn, 0.25f},
                                           EaseCase{Easing::EaseOut, 0.75f}, EaseCase{Easing::EaseInOut, 0.5f}));

TEST(Animator, EasingCurvesAreExactAtTheEnds) {
    for (Easing e : {Easing::Linear, Easing::EaseIn, Easing::EaseOut, Easing::EaseInOut}) {
        EXPECT_EQ(ease(e, 0.0f), 0.0f);
        EXPECT_EQ(ease(e, 1.0f), 1.0f);
        // Times outside 0 to 1 are held at the ends, so a frame that steps over the end of a clip
        // cannot push the value past its target.
        EXPECT_EQ(ease(e, 2.0f), 1.0f);
        EXPECT_EQ(ease(e, -1.0f), 0.0f);
    }
    // EaseInOut is 2t² in the first half, 0.125 at a quarter, and mirrors that in the second half,
    // 1 - 0.125 = 0.875 at three quarters.
    EXPECT_NEAR(ease(Easing::EaseInOut, 0.25f), 0.125f, 1e-6f);
    EXPECT_NEAR(ease(Easing::EaseInOut, 0.75f), 0.875f, 1e-6f);
}

TEST(Animator, RotationAndScaleTracks) {
    World w;
    GameObject& o = w.create("Platform");
    auto& a = o.addComponent<Animator>();
    GameObject& turn = addState(w, o, "Turned", {"IsRotate"});
    addTrack(turn, AnimProperty::Rotation, {0, 0, 0}, {0, 90, 0}, 0.4f);
    addTrack(turn, AnimProperty::Scale, {1, 1, 1}, {2, 0.5f, 2}, 0.4f);
    a.setBool("IsRotate", true);
    // Half a second for clips of 0.4 s. Both tracks belong to one state and run side by side, each
    // writing only its own property.
    run(w, 10);
    expectVec(o.transform().localEulerAngles(), {0, 90, 0}, 1e-3f);
    expectVec(o.transform().localScale(), {2, 0.5f, 2});
}

TEST(Animator, ColourTrackWritesTheColorFieldOfTheTarget) {
    World w;
    GameObject& o = w.create("Trailer");
    GameObject& body = w.create("Body", &o);
    auto& tint = body.addComponent<Tinted>();
    // Grey is neither the start nor the end colour of the track, so the last check can tell a
    // restored colour from one left by the animation.
    tint.color = {0.5f, 0.5f, 0.5f, 1};
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Idle", {});
    GameObject& flash = addState(w, o, "Collect", {"Collect"});
    auto& t = addTrack(flash, AnimProperty::Color, {}, {}, 0.2f, Easing::Linear, "Body");
    t.fromColor = {1, 1, 1, 1};
    t.toColor = {1, 0, 0, 0};
    a.setTrigger("Collect");
    run(w, 2);  // 0.1 s
    EXPECT_NEAR(tint.color.g, 0.5f, 1e-4f);
    EXPECT_NEAR(tint.color.a, 0.5f, 1e-4f);
    run(w, 2);
    // At exactly 0.2 s the state is still current and shows the final colour. It is left only on a
    // later step.
    EXPECT_EQ(tint.color, (Color{1, 0, 0, 0}));
    run(w, 2);  // ended: back to the default state and the colour at start-up
    EXPECT_EQ(a.currentState(), "Idle");
    EXPECT_EQ(tint.color, (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST(Animator, KeyframesLoopAndPingPong) {
    World w;
    GameObject& o = w.create("Swing");
    auto& a = o.addComponent<Animator>();
    GameObject& st = addState(w, o, "Swing", {});
    auto& keys = addTrack(st, AnimProperty::Position, {}, {}, 0.0f);
    keys.times = {0.0f, 0.2f, 0.4f};
    keys.values = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 2, 0}};
    keys.loop = true;
    GameObject& child = w.create("Bob", &o);
    auto& bob = addTrack(st, AnimProperty::Position, {0, 0, 0}, {0, 1, 0}, 0.25f, Easing::Linear, "Bob");
    bob.pingPong = true;
    bob.loop = true;
    run(w, 2);  // 0.1 s
    expectVec(o.transform().localPosition(), {0.5f, 0, 0});
    expectVec(child.transform().localPosition(), {0, 0.4f, 0});
    run(w, 4);  // 0.3 s
    expectVec(o.transform().localPosition(), {1, 1, 0});
    expectVec(child.transform().localPosition(), {0, 0.8f, 0});  // on its way back
    run(w, 4);                                                   // 0.5 s: second round of the keys
    expectVec(o.transform().localPosition(), {0.5f, 0, 0}, 1e-3f);
    expectVec(child.transform().localPosition(), {0, 0, 0}, 1e-3f);
    EXPECT_FALSE(a.stateFinished());
}

TEST(Animator, RelativeTrackOffsetsTheStartPoseAndDelayHoldsTheStart) {
    World w;
    GameObject& o = w.create("Label");
    o.transform().setLocalPosition({5, 1, 0});
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Rest", {});
    GameObject& pop = addState(w, o, "Increase", {"Increase"});
    auto& t = addTrack(pop, AnimProperty::Position, {0, 0, 0}, {0, 2, 0}, 0.2f);
    // The values are added to where the object stood at the start, (5, 1, 0). The end is therefore
    // y = 3, not y = 2.
    t.relative = true;
    t.delay = 0.1f;
    a.setTrigger("Increase");
    run(w, 1);
    // After 0.05 s the delay of 0.1 s is still running and the track holds its start value.
    expectVec(o.transform().localPosition(), {5, 1, 0});
    run(w, 3);  // 0.2 s: half way after the delay
    // 0.2 s less the delay leaves 0.1 s of the 0.2 s clip: half of 2 is added to the starting
    // height of 1.
    expectVec(o.transform().localPosition(), {5, 2, 0});
    run(w, 2);
    expectVec(o.transform().localPosition(), {5, 3, 0});
    // The delay counts as part of the clip, so the state ends after 0.3 s. The fallback then puts
    // the label back.
    run(w, 2);
    EXPECT_EQ(a.currentState(), "Rest");
    expectVec(o.transform().localPosition(), {5, 1, 0});
}

TEST(Animator, UnscaledAnimatorPlaysWhileTheGameIsPaused) {
    World w;
    auto make = [&](const std::string& name, bool unscaled) -> GameObject& {
        GameObject& o = w.create(name);
        auto& a = o.addComponent<Animator>();
        a.unscaledTime = unscaled;
        GameObject& st = addState(w, o, "Show", {"ShowAssembly"});
        addTrack(st, AnimProperty::Position, {0, 0, 0}, {0, 0, 10}, 0.5f);
        a.setTrigger("ShowAssembly");
        return o;
    };
    GameObject& cam = make("TutorialCam", true);
    GameObject& other = make("Other", false);
    // Stops the game's time while frames go on. Only the animator set to unscaled time still
    // receives a step, 0.25 s of its 0.5 s here.
    w.setTimeScale(0.0f);
    run(w, 5);
    expectVec(cam.transform().localPosition(), {0, 0, 5}, 1e-3f);
    expectVec(other.transform().localPosition(), {0, 0, 0});
}

TEST(Animator, SwitchedOffAnimatorDoesNotMoveUntilSwitchedOn) {
    World w;
    GameObject& o = w.create("Tree");
    auto& a = o.addComponent<Animator>();
    GameObject& st = addState(w, o, "Sway", {});
    addTrack(st, AnimProperty::Position, {0, 0, 0}, {1, 0, 0}, 1.0f);
    a.setEnabled(false);
    run(w, 4);
    expectVec(o.transform().localPosition(), {0, 0, 0});
    a.setEnabled(true);
    run(w, 4);
    // Four frames of 0.05 s make 0.2. The time spent switched off is not caught up, or the
    // position would be 0.4.
    expectVec(o.transform().localPosition(), {0.2f, 0, 0});
}

TEST(Animator, PlayEntersAStateByName) {
    World w;
    GameObject& o = w.create("A");
    auto& a = o.addComponent<Animator>();
    addState(w, o, "Idle", {});
    GameObject& jump = addState(w, o, "Jump", {"Jump"});
    addTrack(jump, AnimProperty::Position, {0, 0, 0}, {0, 1, 0}, 0.2f);
    EXPECT_FALSE(a.play("Nope"));
    // Goes in although the state's own condition is not met, and at once: the name is checked
    // before a frame has run. An unknown name gives false.
    EXPECT_TRUE(a.play("Jump"));
    EXPECT_EQ(a.currentState(), "Jump");
    run(w, 2);
    EXPECT_EQ(a.currentState(), "Jump");  // held until its clip ends
    run(w, 4);
    // Nothing supports the state once its clip is over, as the Jump parameter was not set, so the
    // animator falls back to Idle.
    EXPECT_EQ(a.currentState(), "Idle");
}

TEST(Animator, BadDataWarnsAndDoesNotCrash) {
    World w;
    GameObject& o = w.create("A");
    auto& a = o.addComponent<Animator>();
    GameObject& st = addState(w, o, "Broken", {"speed>fast"});
    addTrack(st, AnimProperty::Position, {0, 0, 0}, {1, 0, 0}, 0.2f, Easing::Linear, "No/Such/Child");
    addTrack(st, AnimProperty::Color, {}, {}, 0.2f);  // the object has no colour
    addTrack(st, AnimProperty::BlendWeight, {}, {}, 0.2f);
    GameObject& empty = addState(w, o, "Empty", {"=="});
    (void)empty;
    // Capture starts before the first step, because that is when the states are read and the
    // warnings are written.
    log::startCapture();
    // High enough to pass almost any limit, so the state stays out because its condition cannot be
    // read and not because the speed is too low.
    a.setFloat("speed", 100.0f);
    run(w, 2);
    const std::string out = log::stopCapture();
    // A condition that cannot be read keeps its state from being entered. It is not treated as
    // absent, or one of the two states would serve as the fallback.
    EXPECT_EQ(a.currentState(), "");
    EXPECT_NE(out.find("cannot read condition \"speed>fast\""), std::string::npos) << out;
    EXPECT_NE(out.find("cannot read condition \"==\""), std::string::npos) << out;
    EXPECT_NE(out.find("no object \"No/Such/Child\""), std::string::npos) << out;
    EXPECT_NE(out.find("has no colour"), std::string::npos) << out;
    EXPECT_NE(out.find("has no blend shape"), std::string::npos) << out;
    // An animator without states does nothing at all.
    auto& bare = w.create("B").addComponent<Animator>();
    bare.setTrigger("X");
    run(w, 1);
    EXPECT_EQ(bare.currentState(), "");
}

TEST(Animator, SpawnedCopiesAnimateOnTheirOwn) {
    World w;
    GameObject& tpl = w.createTemplate("Trailer");
    tpl.addComponent<Animator>();
    addState(w, tpl, "Idle", {});
    GameObject& collect = addState(w, tpl, "Collect", {"Collect"});
    addTrack(collect, AnimProperty::Scale, {1, 1, 1}, {1.5f, 1.5f, 1.5f}, 0.2f);
    GameObject& a = w.spawn(tpl, Vec3{0, 0, 0}, Quat{});
    GameObject& b = w.spawn(tpl, Vec3{5, 0, 0}, Quat{});
    // Only the first copy gets the trigger. The second copy and the template serve as controls:
    // parameters, current state and target objects must not be shared between copies.
    a.getComponent<Animator>()->setTrigger("Collect");
    run(w, 4);
    expectVec(a.transform().localScale(), {1.5f, 1.5f, 1.5f});
    expectVec(b.transform().localScale(), {1, 1, 1});
    expectVec(tpl.transform().localScale(), {1, 1, 1});
    EXPECT_EQ(b.getComponent<Animator>()->currentState(), "Idle");
}

TEST(BlendShapeTest, WeightSetsTheSquash) {
    World w;
    GameObject& veg = w.create("Cabbage");
    auto& b = veg.addComponent<BlendShape>();
    expectVec(b.squashScale(), {1, 1, 1});
    // Weights run from 0 to 100, so 75 is three quarters of the way from no squash to the full
    // scale.
    b.setWeight(0, 75.0f);
    EXPECT_EQ(b.weight, 75.0f);
    EXPECT_EQ(b.getWeight(0), 75.0f);
    expectVec(b.squashScale(), Vec3{1, 1, 1} + (b.fullScale - Vec3{1, 1, 1}) * 0.75f);
    b.setWeight(0, 100.0f);
    expectVec(b.squashScale(), b.fullScale);
    // The weight is stored as given and only the resulting scale is limited, which is why it still
    // reads 250 below.
    b.setWeight(0, 250.0f);  // beyond the full shape draws as the full shape
    expectVec(b.squashScale(), b.fullScale);
    log::startCapture();
    // There is one shape, number 0. Writing to another number warns and leaves the weight as it
    // was, and reading one gives 0.
    b.setWeight(1, 10.0f);
    EXPECT_NE(log::stopCapture().find("only shape 0"), std::string::npos);
    EXPECT_EQ(b.weight, 250.0f);
    EXPECT_EQ(b.getWeight(1), 0.0f);
}

TEST(BlendShapeTest, TrackAnimatesTheWeight) {
    World w;
    GameObject& o = w.create("Veg");
    auto& b = o.addComponent<BlendShape>();
    auto& a = o.addComponent<Animator>();
    GameObject& st = addState(w, o, "Squash", {"Hit"});
    addTrack(st, AnimProperty::BlendWeight, {0, 0, 0}, {100, 0, 0}, 0.2f, Easing::Linear);
    a.setBool("Hit", true);
    run(w, 2);
    EXPECT_NEAR(b.weight, 50.0f, 1e-3f);
    // 0.25 s, past the end of the clip. The bool keeps the state current, so the weight rests at
    // exactly 100.
    run(w, 3);
    EXPECT_EQ(b.weight, 100.0f);
}

TEST(AnimTypes, FieldTablesAreRegistered) {
    // Has to come first: the registry is asked for these types by name below.
    registerAnimTypes();
    // An unknown type gives an empty list, so the comparison fails with a readable message and no
    // null pointer is followed.
    auto names = [](const char* type) {
        std::vector<std::string> out;
        const TypeInfo* t = TypeRegistry::instance().find(type);
        if (t)
            for (const FieldInfo& f : t->fields) out.push_back(f.name);
        return out;
    };
    // Whole lists are compared, so the order of the fields counts as well as their names. A field
    // added to one of these types has to be added here too.
    EXPECT_EQ(names("Animator"), (std::vector<std::string>{"unscaledTime", "writeDefaults", "speed"}));
    EXPECT_EQ(names("AnimatorState"), (std::vector<std::string>{"stateName", "conditions"}));
    EXPECT_EQ(names("BlendShape"), (std::vector<std::string>{"weight", "fullScale"}));
    EXPECT_EQ(names("AnimationTrack"),
              (std::vector<std::string>{"target", "property", "from", "to", "fromColor", "toColor", "times", "values",
                                        "colors", "duration", "delay", "easing", "loop", "pingPong", "relative"}));
    const FieldInfo* prop = TypeRegistry::instance().find("AnimationTrack")->field("property");
    ASSERT_NE(prop, nullptr);
    // Checks the names under which the animated property can be written in data, again including
    // their order.
    EXPECT_EQ(prop->enumNames, (std::vector<std::string>{"Position", "Rotation", "Scale", "Color", "BlendWeight"}));
}
