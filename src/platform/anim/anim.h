#pragma once
// Animation: an animator with bool, trigger and float parameters by name, whose states
// and clips are plain scene data, and a blend-shape weight on a mesh.
//
// Data shape. The animator's states are the direct children of its object that carry an
// `AnimatorState`; a state's clip is every `AnimationTrack` on the state object (or below
// it). State objects are usually left inactive: the animator reads them either way.
//
//   { "name": "Person", "components": [ { "type": "Animator", "fields": {} } ],
//     "children": [
//       { "name": "Idle", "active": false, "components": [
//           { "type": "AnimatorState", "fields": { "conditions": [] } },
//           { "type": "AnimationTrack", "fields": { "target": "Body", "property": "Scale",
//               "from": [1, 1, 1], "to": [1, 1.05, 1], "duration": 0.6, "easing": "EaseInOut",
//               "loop": true, "pingPong": true } } ] },
//       { "name": "Walk", "active": false, "components": [
//           { "type": "AnimatorState", "fields": { "conditions": ["Walk==true", "speed>0.5"] } },
//           { "type": "AnimationTrack", "fields": { "target": "Body", "property": "Rotation",
//               "times": [0, 0.2, 0.4], "values": [[0, 0, -8], [0, 0, 8], [0, 0, -8]], "loop": true } } ] },
//       { "name": "Collect", "active": false, "components": [
//           { "type": "AnimatorState", "fields": { "conditions": ["Collect"] } },
//           { "type": "AnimationTrack", "fields": { "property": "Color", "fromColor": [1, 1, 1, 1],
//               "toColor": [1, 0.8, 0.2, 1], "duration": 0.3, "easing": "EaseOut" } } ] } ] }
//
// Conditions (all must hold): "Name" (bool true or trigger set), "!Name", "Name==true",
// "Name==false", "Name!=true", "Name>0.5", "Name<0.5", "Name>=x", "Name<=x", "Name==x".
// Choosing a state, once per frame after the components' after-frame ticks:
//   1. The first state in sibling order with conditions, all of which hold, is wanted. It is
//      entered (its clip restarts) unless it is already the current state; a state with a
//      trigger in its conditions is entered again each time its trigger fires. Entering a
//      state consumes (resets) the triggers its conditions name. Put trigger states first.
//   2. Otherwise the current state stays while its conditions hold; a state entered by a
//      trigger (or by play()) stays until its clip has ended.
//   3. Otherwise the first state without conditions (the default) is entered, if any.
// Entering a state puts every property that some state animates but the new one does not
// back to its pose at start-up (writeDefaults), so a finished "Collect" pop returns to rest.
// Tracks write local position, rotation (Euler degrees), scale, a colour (the field "color"
// of kind Color on the first component of the target object that has one: a mesh renderer,
// an image, a text) or a blend-shape weight (x of the values). A track that has ended holds
// its last value. Tracks overwrite local values: animate a child ("Body") of an object that
// game code moves, not the object itself (or use `relative`). Time is the scaled frame time, or unscaled with `unscaledTime` (camera
// moves that play while the game is paused).
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"

namespace convoy {

enum class AnimProperty : int32_t { Position, Rotation, Scale, Color, BlendWeight };
enum class Easing : int32_t { Linear, EaseIn, EaseOut, EaseInOut };

// t in 0..1 (clamped) to eased 0..1; exact at both ends.
float ease(Easing easing, float t);

class AnimationTrack : public Component {
public:
    std::string target;  // "" = the animator's own object, else a path below it ("Body/Lid")
    AnimProperty property = AnimProperty::Position;
    Vec3 from{};  // position, rotation (Euler degrees), scale, weight (x)
    Vec3 to{};
    Color fromColor = Color::white();
    Color toColor = Color::white();
    // Keyframes: when `times` is not empty, `values` (or `colors` for a colour track) at those
    // seconds replace from/to/duration; easing applies within each segment.
    List<float> times;
    List<Vec3> values;
    List<Color> colors;
    float duration = 1.0f;
    float delay = 0.0f;  // seconds after the state is entered; the start value holds meanwhile
    Easing easing = Easing::Linear;
    bool loop = false;
    bool pingPong = false;  // there and back (once, or repeatedly with loop)
    bool relative = false;  // offsets from the pose at start-up: added (scale and colour multiply)

    // Seconds until the track has ended (after its delay); ignores loop.
    float length() const;
    // Value at `seconds` after the state was entered (position/rotation/scale/weight).
    Vec3 sampleVec(float seconds) const;
    Color sampleColor(float seconds) const;

    static void describe(TypeBuilder<AnimationTrack>& t);

private:
    float phase(float seconds, float span) const;  // local time 0..span after delay, loop and ping-pong
};

class AnimatorState : public Component {
public:
    std::string stateName;  // empty: the state object's name
    List<std::string> conditions;

    static void describe(TypeBuilder<AnimatorState>& t);
};

class Animator : public Component {
public:
    bool unscaledTime = false;
    bool writeDefaults = true;
    float speed = 1.0f;

    // Parameters appear when first set; unknown ones read false / 0.
    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool isTriggerSet(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    float getFloat(std::string_view name) const;

    // A parameter looked up once, for code that sets it every frame: the id stays valid for
    // this animator's whole life (parameters are never removed or reordered). Asking for an
    // unknown name makes the parameter, unset, which reads like a missing one.
    struct ParamId {
        int index = -1;
    };
    ParamId paramId(std::string_view name);
    // As setBool(name, value), for an id this animator gave; a default id is ignored.
    void setBool(ParamId id, bool value);

    // Enters the named state now, whatever its conditions; false when there is none.
    bool play(std::string_view stateName);
    // "" before the first state is entered.
    const std::string& currentState() const;
    bool isInState(std::string_view name) const { return currentState() == name; }
    float stateTime() const { return stateTime_; }
    // The current state's clip has ended (never for a looping one).
    bool stateFinished() const;

    // One step of `seconds`: choose the state, advance and write its tracks. The animation
    // system calls it every frame for enabled animators.
    void update(float seconds);
    // Reads the states again (after adding states or tracks in code).
    void rebuild();

    void onEnable() override;
    void onDisable() override;

    static void describe(TypeBuilder<Animator>& t);

private:
    enum class ParamKind : uint8_t { Unset, Bool, Trigger, Float };
    struct Param {
        std::string name;
        ParamKind kind = ParamKind::Unset;
        bool b = false;
        float f = 0.0f;
    };
    enum class Op : uint8_t { True, False, Greater, Less, GreaterEq, LessEq, Equal, NotEqual, Never };
    struct Condition {
        int param = -1;
        Op op = Op::True;
        float value = 0.0f;
    };
    struct Rest {
        Ref<GameObject> target;
        AnimProperty property = AnimProperty::Position;
        Ref<Component> component;          // colour holder or blend shape
        const FieldInfo* field = nullptr;  // its "color" field
        Vec3 vec{};
        Quat rot{};
        Color color{};
    };
    struct Track {
        Ref<AnimationTrack> track;
        int rest = -1;
    };
    struct State {
        std::string name;
        std::vector<Condition> conditions;
        bool hasTrigger = false;
        std::vector<Track> tracks;
        std::vector<char> animates;  // per rest entry
    };

    int paramIndex(std::string_view name) const;
    Param& param(std::string_view name);
    void ensureBuilt();
    Condition readCondition(const std::string& text, const std::string& stateName);
    void addTracks(GameObject& stateObject, State& st, std::vector<AnimationTrack*>& found);
    bool conditionHolds(const Condition& c) const;
    bool conditionsHold(const State& s, bool ignoreTriggers) const;
    void enter(int state);
    void restoreRests(const State* except);
    void apply();
    int restFor(GameObject& target, AnimProperty property);

    friend class AnimationSystem;
    // Read and without states: a step does nothing (the system skips it without looking further).
    bool idle() const noexcept { return built_ && states_.empty(); }
    // Grows whenever any animator reads its states: only then can an animator stop or start
    // being idle, so the system's idle marks hold while it stays.
    static inline uint64_t builds_ = 0;

    // The flags first and the states next to them, where the system's per-frame look lands.
    bool built_ = false;
    bool held_ = false;  // entered by a trigger or play(): stays until its clip ends
    int current_ = -1;
    float stateTime_ = 0.0f;
    std::vector<State> states_;
    std::vector<Param> params_;
    std::vector<Rest> rests_;
};

// Shape 0 of a mesh: 0 = the mesh as built, 100 = the full shape. The renderer squashes the
// mesh towards `fullScale` by weight/100 (see squashScale()).
class BlendShape : public Component {
public:
    float weight = 0.0f;
    Vec3 fullScale{1.3f, 0.25f, 1.3f};  // the mesh's scale at weight 100

    void setWeight(int shape, float value);  // only shape 0 exists
    float getWeight(int shape) const { return shape == 0 ? weight : 0.0f; }
    // The scale to draw the mesh with on top of its transform.
    Vec3 squashScale() const;

    static void describe(TypeBuilder<BlendShape>& t);
};

// Steps every enabled animator once per frame, before sound and drawing.
class AnimationSystem : public WorldSystem {
public:
    AnimationSystem();
    int presentOrder() const override { return 100; }
    void present(float frameSeconds) override;
    void sceneUnloaded() override;
    int animatorCount() const { return int(animators_.size()); }

private:
    friend class Animator;
    void add(Animator& a, World& w);
    void remove(Animator& a);
    std::vector<Ref<Animator>> animators_;
    // Beside each animator, whether it was idle as of Animator::builds_ == idleAt_: the frame's
    // walk passes idle ones by without touching them (most of a level's people and trailers).
    std::vector<uint8_t> idle_;
    uint64_t idleAt_ = ~uint64_t(0);
    World* world_ = nullptr;
    double lastUnscaled_ = -1.0;
};

void registerAnimTypes();

}  // namespace convoy
