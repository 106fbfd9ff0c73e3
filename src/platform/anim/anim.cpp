// Animation: tracks sampled by time, animators choosing states by their parameters, and the
// pass that applies them each frame.
//
// Index (search for "--- NAME"):
//   (top)             colour mixing, number parsing, easing curves
//   AnimationTrack    keyframes of one property, sampled by time
//   AnimatorState     a state's clip settings
//   Animator          parameters, conditions, state changes, applying tracks, rests
//   BlendShape        squash weights
//   AnimationSystem   the per-frame pass over active animators
#include "platform/anim/anim.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/number_chars.h"

namespace convoy {

namespace {

// Exact at t = 1 (a*0 + b), so a finished track lands on its target.
Vec3 mix(Vec3 a, Vec3 b, float t) { return a * (1.0f - t) + b * t; }
// Blends channel by channel, alpha included, with the same weights as the vector form.
Color mix(Color a, Color b, float t) {
    return {a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t,
            a.a * (1.0f - t) + b.a * t};
}

// Strips only spaces and tabs. The result is a view into the caller's text, so that text must
// outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Succeeds only if the number fills the whole trimmed text: " 2.5 " is read, while "2x" fails
// because parsing stops before the end.
bool parseFloat(std::string_view s, float& out) {
    s = trim(s);
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = convoy::fromChars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

float ease(Easing easing, float t) {
    t = clamp01(t);
    switch (easing) {
        case Easing::Linear: return t;
        case Easing::EaseIn: return t * t;
        case Easing::EaseOut: return 1.0f - (1.0f - t) * (1.0f - t);
        case Easing::EaseInOut: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    }
    // Reached only when the value matches none of the cases; it then behaves as Linear.
    return t;
}

// --- AnimationTrack -----------------------------------------------------------------------------

void AnimationTrack::describe(TypeBuilder<AnimationTrack>& t) {
    t.name("AnimationTrack")
        .field("target", &AnimationTrack::target)
        .field("property", &AnimationTrack::property, {"Position", "Rotation", "Scale", "Color", "BlendWeight"})
        .field("from", &AnimationTrack::from)
        .field("to", &AnimationTrack::to)
        .field("fromColor", &AnimationTrack::fromColor)
        .field("toColor", &AnimationTrack::toColor)
        .field("times", &AnimationTrack::times)
        .field("values", &AnimationTrack::values)
        .field("colors", &AnimationTrack::colors)
        .field("duration", &AnimationTrack::duration)
        .field("delay", &AnimationTrack::delay)
        .field("easing", &AnimationTrack::easing, {"Linear", "EaseIn", "EaseOut", "EaseInOut"})
        .field("loop", &AnimationTrack::loop)
        .field("pingPong", &AnimationTrack::pingPong)
        .field("relative", &AnimationTrack::relative);
}

// Time until the track has played once, delay included. With key times the last one sets the span
// and duration is ignored. Ping-pong counts the way back as well: delay 0.5 and duration 1 give
// 2.5 seconds. stateFinished() compares the state clock with this.
float AnimationTrack::length() const {
    const float span = times.empty() ? std::max(duration, 0.0f) : std::max(times[times.size() - 1], 0.0f);
    return std::max(delay, 0.0f) + (pingPong ? 2.0f * span : span);
}

// Maps state time to a position in 0..span, after taking off the delay. During the delay it stays
// at 0. The result is a time and not a fraction, so the sample methods can compare it with key
// times.
float AnimationTrack::phase(float seconds, float span) const {
    float u = seconds - std::max(delay, 0.0f);
    if (u <= 0.0f || span <= 0.0f) return u <= 0.0f ? 0.0f : span;
    const float cycle = pingPong ? 2.0f * span : span;
    if (loop) {
        // Wraps over the full cycle, so a looping ping-pong track runs out and back before it
        // repeats.
        u = std::fmod(u, cycle);
    } else if (u >= cycle) {
        // A finished one-shot rests at its end, but a finished ping-pong has come back to its
        // start.
        return pingPong ? 0.0f : span;
    }
    // Folds the second half back. With span 2 the cycle is 4, so u = 3 becomes 1, moving towards
    // the start.
    if (pingPong && u > span) u = cycle - u;
    return std::min(u, span);
}

// Has two modes: without key times it eases between from and to over duration; with them it walks
// the keys in values. The key times are expected in ascending order, since the last one is taken
// as the span.
Vec3 AnimationTrack::sampleVec(float seconds) const {
    if (times.empty()) {
        const float span = std::max(duration, 0.0f);
        const float p = phase(seconds, span);
        // A zero span would divide by zero, so it counts as full progress and yields the to value.
        return mix(from, to, ease(easing, span > 0.0f ? p / span : 1.0f));
    }
    // Only keys that have both a time and a value are used, so lists of unequal length never index
    // past the shorter one. With times but no values, from is the answer.
    const std::size_t n = std::min(times.size(), values.size());
    if (n == 0) return from;
    const float p = phase(seconds, std::max(times[times.size() - 1], 0.0f));
    if (p <= times[0]) return values[0];
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Finds the first key later than p and eases within that one segment, so the curve
        // restarts at every key. With times 0, 1, 3 and p = 2, the second segment gives (2 - 1) /
        // 2 = 0.5. Two keys at the same time make a jump, because the comparison is strict and the
        // later key wins.
        if (p < times[i + 1]) {
            const float seg = times[i + 1] - times[i];
            return mix(values[i], values[i + 1], ease(easing, seg > 0.0f ? (p - times[i]) / seg : 1.0f));
        }
    }
    // At or past the last usable key its value is held.
    return values[n - 1];
}

// Same timing rules as sampleVec(), applied to fromColor, toColor and colors. A change to the key
// search in one must be made in the other to keep tracks of both sorts in step.
Color AnimationTrack::sampleColor(float seconds) const {
    if (times.empty()) {
        const float span = std::max(duration, 0.0f);
        const float p = phase(seconds, span);
        return mix(fromColor, toColor, ease(easing, span > 0.0f ? p / span : 1.0f));
    }
    const std::size_t n = std::min(times.size(), colors.size());
    if (n == 0) return fromColor;
    const float p = phase(seconds, std::max(times[times.size() - 1], 0.0f));
    if (p <= times[0]) return colors[0];
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p < times[i + 1]) {
            const float seg = times[i + 1] - times[i];
            return mix(colors[i], colors[i + 1], ease(easing, seg > 0.0f ? (p - times[i]) / seg : 1.0f));
        }
    }
    return colors[n - 1];
}

// --- AnimatorState ------------------------------------------------------------------------------

void AnimatorState::describe(TypeBuilder<AnimatorState>& t) {
    t.name("AnimatorState")
        .field("stateName", &AnimatorState::stateName)
        .field("conditions", &AnimatorState::conditions);
}

// --- Animator -----------------------------------------------------------------------------------

void Animator::describe(TypeBuilder<Animator>& t) {
    t.name("Animator")
        .field("unscaledTime", &Animator::unscaledTime)
        .field("writeDefaults", &Animator::writeDefaults)
        .field("speed", &Animator::speed);
}

// Linear search by exact name; -1 means no such parameter.
int Animator::paramIndex(std::string_view name) const {
    for (std::size_t i = 0; i < params_.size(); ++i)
        if (params_[i].name == name) return int(i);
    return -1;
}

// Finds or creates. The reference is good only until the next parameter is added, as push_back may
// move the vector's storage, so callers use it at once and conditions keep an index instead.
Animator::Param& Animator::param(std::string_view name) {
    const int i = paramIndex(name);
    if (i >= 0) return params_[size_t(i)];
    params_.push_back(Param{std::string(name)});
    return params_.back();
}

void Animator::setBool(std::string_view name, bool value) {
    Param& p = param(name);
    // The latest setter decides the kind, and conditions look at the kind when they are checked,
    // not when they are read.
    p.kind = ParamKind::Bool;
    p.b = value;
}
// A query does not create the parameter; an unknown name reads as false.
bool Animator::getBool(std::string_view name) const {
    const int i = paramIndex(name);
    return i >= 0 && params_[size_t(i)].b;
}
// The flag stays up until a state that lists this trigger in its conditions is entered, or until
// resetTrigger(). A trigger fired between two updates is therefore still seen by the next one.
void Animator::setTrigger(std::string_view name) {
    Param& p = param(name);
    p.kind = ParamKind::Trigger;
    p.b = true;
}
void Animator::resetTrigger(std::string_view name) {
    const int i = paramIndex(name);
    if (i >= 0 && params_[size_t(i)].kind == ParamKind::Trigger) params_[size_t(i)].b = false;
}
bool Animator::isTriggerSet(std::string_view name) const {
    const int i = paramIndex(name);
    return i >= 0 && params_[size_t(i)].kind == ParamKind::Trigger && params_[size_t(i)].b;
}
void Animator::setFloat(std::string_view name, float value) {
    Param& p = param(name);
    p.kind = ParamKind::Float;
    p.f = value;
}
// Creates the parameter if needed, so the returned index is valid. Parameters are only appended
// here, and a rebuild leaves them alone, so the index keeps naming the same one.
Animator::ParamId Animator::paramId(std::string_view name) {
    param(name);
    return ParamId{paramIndex(name)};
}

void Animator::setBool(ParamId id, bool value) {
    // An id that names no parameter is ignored, which covers a negative index.
    if (id.index < 0 || size_t(id.index) >= params_.size()) return;
    Param& p = params_[size_t(id.index)];
    p.kind = ParamKind::Bool;
    p.b = value;
}

float Animator::getFloat(std::string_view name) const {
    const int i = paramIndex(name);
    return i >= 0 ? params_[size_t(i)].f : 0.0f;
}

const std::string& Animator::currentState() const {
    // A static empty string lets the method return a reference even when no state is current.
    static const std::string none;
    return current_ >= 0 ? states_[size_t(current_)].name : none;
}

// True once every live track has run its length. One looping track keeps the state unfinished for
// good, while a state without tracks is finished at once.
bool Animator::stateFinished() const {
    if (current_ < 0) return false;
    for (const Track& t : states_[size_t(current_)].tracks) {
        const AnimationTrack* tr = t.track.get();
        if (!tr) continue;
        if (tr->loop || stateTime_ < tr->length()) return false;
    }
    return true;
}

// Returns the index of the rest pose for this object and property, reading it from the scene the
// first time. States that animate the same property share one entry, so the pose must be read
// before any track has written to it. Returns -1, adding nothing, if the object has no such
// property.
int Animator::restFor(GameObject& target, AnimProperty property) {
    const Ref<GameObject> ref = target.ref();
    for (std::size_t i = 0; i < rests_.size(); ++i)
        if (rests_[i].target == ref && rests_[i].property == property) return int(i);
    Rest r;
    r.target = ref;
    r.property = property;
    const Transform& tf = target.transform();
    switch (property) {
        case AnimProperty::Position: r.vec = tf.localPosition(); break;
        case AnimProperty::Rotation: r.rot = tf.localRotation(); break;
        case AnimProperty::Scale: r.vec = tf.localScale(); break;
        case AnimProperty::Color:
            for (const auto& c : target.components()) {
                // Takes the first component that has a field named "color" of the Color kind. The
                // kind check is what makes the cast to Color* valid, and the field is kept so that
                // later writes find the same address.
                const FieldInfo* f = c->typeInfo().field("color");
                if (f && f->kind == FieldKind::Color) {
                    r.component = c->ref();
                    r.field = f;
                    r.color = *static_cast<Color*>(f->address(*c));
                    break;
                }
            }
            if (!r.field) {
                log::warning("animator on ", gameObject().name(), ": ", target.name(), " has no colour to animate");
                return -1;
            }
            break;
        case AnimProperty::BlendWeight:
            if (BlendShape* b = target.getComponent<BlendShape>()) {
                r.component = b->ref();
                // A rest has no scalar slot, so the weight travels in vec.x; restoreRests() and
                // apply() read it from there.
                r.vec = {b->weight, 0, 0};
            } else {
                log::warning("animator on ", gameObject().name(), ": ", target.name(), " has no blend shape");
                return -1;
            }
            break;
    }
    rests_.push_back(r);
    return int(rests_.size() - 1);
}

void Animator::rebuild() {
    // Back to the start-up poses first, so reading them again does not bake in a pose.
    if (built_ && writeDefaults) restoreRests(nullptr);
    // Clearing the flag makes ensureBuilt() read the children again. It also drops the current
    // state and its clock, but parameter values survive.
    built_ = false;
    ensureBuilt();
}

// Writes the rest poses back, leaving out those that the state in except animates. That state's
// animates list runs parallel to rests_, so both use the same index.
void Animator::restoreRests(const State* except) {
    for (std::size_t i = 0; i < rests_.size(); ++i) {
        if (except && except->animates[i]) continue;
        const Rest& r = rests_[i];
        GameObject* o = r.target.get();
        // Entries of destroyed objects are skipped and not erased, because tracks refer to rests
        // by index.
        if (!o) continue;
        switch (r.property) {
            case AnimProperty::Position: o->transform().setLocalPosition(r.vec); break;
            case AnimProperty::Rotation: o->transform().setLocalRotation(r.rot); break;
            case AnimProperty::Scale: o->transform().setLocalScale(r.vec); break;
            case AnimProperty::Color:
                if (Component* c = r.component.get()) *static_cast<Color*>(r.field->address(*c)) = r.color;
                break;
            case AnimProperty::BlendWeight:
                if (auto* b = refCast<BlendShape>(r.component).get()) b->weight = r.vec.x;
                break;
        }
    }
}

// One condition as written on a state ("speed > 2", "grounded", "!hit", "hit == true"); one that
// cannot be read warns and never holds.
Animator::Condition Animator::readCondition(const std::string& text, const std::string& stateName) {
    Condition c;
    std::string_view s = trim(text);
    static constexpr std::string_view ops[] = {">=", "<=", "==", "!=", ">", "<"};
    std::size_t at = std::string_view::npos;
    std::string_view op;
    for (std::string_view o : ops) {
        const std::size_t p = s.find(o);
        if (p != std::string_view::npos &&
            (at == std::string_view::npos || p < at || (p == at && o.size() > op.size()))) {
            at = p;
            op = o;
        }
    }
    std::string_view name = s;
    bool ok = true;
    if (at == std::string_view::npos) {
        if (!name.empty() && name.front() == '!') {
            c.op = Op::False;
            name = trim(name.substr(1));
        } else {
            c.op = Op::True;
        }
    } else {
        name = trim(s.substr(0, at));
        const std::string_view rhs = trim(s.substr(at + op.size()));
        if ((op == "==" || op == "!=") && (rhs == "true" || rhs == "false")) {
            c.op = ((op == "==") == (rhs == "true")) ? Op::True : Op::False;
        } else if (parseFloat(rhs, c.value)) {
            c.op = op == ">="   ? Op::GreaterEq
                   : op == "<=" ? Op::LessEq
                   : op == ">"  ? Op::Greater
                   : op == "<"  ? Op::Less
                   : op == "==" ? Op::Equal
                                : Op::NotEqual;
        } else {
            ok = false;
        }
    }
    if (name.empty() || name.find_first_of(" \t!<>=") != std::string_view::npos) ok = false;
    if (!ok) {
        log::warning("animator on ", gameObject().name(), ": state ", stateName, ": cannot read condition \"", text,
                     "\"");
        c.op = Op::Never;
        c.param = -1;
    } else {
        param(name);
        c.param = paramIndex(name);
    }
    return c;
}

// The state's tracks: every AnimationTrack under its object, each on its target (the animator's
// object, or the object its path names) with the rest pose of the property it animates.
void Animator::addTracks(GameObject& stateObject, State& st, std::vector<AnimationTrack*>& found) {
    GameObject& self = gameObject();
    // The vector belongs to the caller and is reused from state to state, so it is emptied first.
    found.clear();
    stateObject.getComponentsInChildren<AnimationTrack>(found, true);
    for (AnimationTrack* tr : found) {
        GameObject* target = &self;
        if (!tr->target.empty()) {
            Transform* t = self.transform().find(tr->target);
            if (!t) {
                log::warning("animator on ", self.name(), ": state ", st.name, ": no object \"", tr->target, "\"");
                continue;
            }
            target = &t->gameObject();
        }
        const int rest = restFor(*target, tr->property);
        // A track without a usable target or rest is left out, so apply() can use the rest index
        // unchecked.
        if (rest >= 0) st.tracks.push_back(Track{Ref<AnimationTrack>(tr), rest});
    }
}

void Animator::ensureBuilt() {
    if (built_) return;
    built_ = true;
    ++builds_;
    states_.clear();
    rests_.clear();
    current_ = -1;
    held_ = false;
    stateTime_ = 0.0f;
    GameObject& self = gameObject();
    std::vector<AnimationTrack*> found;
    for (GameObject* child : self.transform().children()) {
        AnimatorState* as = child->getComponent<AnimatorState>();
        if (!as) continue;
        State st;
        st.name = as->stateName.empty() ? child->name() : as->stateName;
        for (const std::string& text : as->conditions) st.conditions.push_back(readCondition(text, st.name));
        addTracks(*child, st, found);
        states_.push_back(std::move(st));
    }
    for (State& st : states_) {
        st.animates.assign(rests_.size(), 0);
        for (const Track& t : st.tracks) st.animates[size_t(t.rest)] = 1;
    }
}

// A bare name or its negation tests a float against zero and other kinds by their flag. The
// numeric operators read the float value whatever the kind, so a bool has to be tested by name or
// against true and false.
bool Animator::conditionHolds(const Condition& c) const {
    if (c.param < 0 || c.op == Op::Never) return false;
    const Param& p = params_[size_t(c.param)];
    switch (c.op) {
        case Op::True: return p.kind == ParamKind::Float ? p.f != 0.0f : p.b;
        case Op::False: return p.kind == ParamKind::Float ? p.f == 0.0f : !p.b;
        case Op::Greater: return p.f > c.value;
        case Op::Less: return p.f < c.value;
        case Op::GreaterEq: return p.f >= c.value;
        case Op::LessEq: return p.f <= c.value;
        case Op::Equal: return p.f == c.value;
        case Op::NotEqual: return p.f != c.value;
        case Op::Never: return false;
    }
    return false;
}

bool Animator::conditionsHold(const State& s, bool ignoreTriggers) const {
    for (const Condition& c : s.conditions) {
        if (ignoreTriggers && c.param >= 0 && params_[size_t(c.param)].kind == ParamKind::Trigger) continue;
        if (!conditionHolds(c)) return false;
    }
    return true;
}

// Makes a state current and restarts its clock. Its triggers are cleared here, so one firing
// causes one entry. Properties the state doesn't animate return to rest if writeDefaults is on;
// the ones it does animate are written by the apply() that follows in both callers.
void Animator::enter(int index) {
    State& s = states_[size_t(index)];
    for (const Condition& c : s.conditions)
        if (c.param >= 0 && params_[size_t(c.param)].kind == ParamKind::Trigger) params_[size_t(c.param)].b = false;
    // Triggers decide how long a state holds, whatever kind they had when it was read.
    s.hasTrigger = false;
    for (const Condition& c : s.conditions)
        if (c.param >= 0 && params_[size_t(c.param)].kind == ParamKind::Trigger) s.hasTrigger = true;
    if (writeDefaults) restoreRests(&s);
    current_ = index;
    // A state with a trigger would lose its condition at once, now that the trigger is cleared, so
    // it is held until its tracks finish.
    held_ = s.hasTrigger;
    stateTime_ = 0.0f;
}

// Enters a state by name whatever its conditions say, and returns false if there is none. The
// first pose is written at once, without waiting for the next update.
bool Animator::play(std::string_view name) {
    ensureBuilt();
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i].name == name) {
            enter(int(i));
            // Must come after enter(), which sets held_ from the state's triggers alone. The
            // played state then lasts until its tracks end, unless a state whose conditions hold
            // takes over first.
            held_ = true;
            apply();
            return true;
        }
    }
    return false;
}

// Chooses the state for this frame, then moves its clock and writes its pose. A state whose
// conditions hold comes first, then a held state that is still running, then the first state
// without conditions.
void Animator::update(float seconds) {
    ensureBuilt();
    if (states_.empty()) return;
    int wanted = -1;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const State& s = states_[i];
        // States without conditions are passed over here: an empty list would count as holding and
        // hide every state after it.
        if (!s.conditions.empty() && conditionsHold(s, false)) {
            wanted = int(i);
            break;
        }
    }
    bool entered = false;
    if (wanted >= 0) {
        // A trigger-entered state is entered again on each new firing of its trigger.
        bool refired = false;
        for (const Condition& c : states_[size_t(wanted)].conditions)
            if (c.param >= 0 && params_[size_t(c.param)].kind == ParamKind::Trigger) refired = true;
        // A state already current through bools or floats is not entered again, so its clock runs
        // on while the conditions hold.
        if (wanted != current_ || refired) {
            enter(wanted);
            entered = true;
        }
    }
    if (!entered && wanted < 0) {
        bool keep = false;
        if (current_ >= 0) {
            const State& cur = states_[size_t(current_)];
            if (held_) {
                // The check comes before the clock moves, so the end pose is written before the
                // state is left. With length 0.25 and steps of 0.1, the third update after entry,
                // counting the entering one, reaches 0.3 and writes the end; the fourth leaves.
                keep = !stateFinished();
                if (!keep) held_ = false;
            }
            if (!keep) keep = cur.conditions.empty() || (!cur.hasTrigger && conditionsHold(cur, false));
        }
        if (!keep) {
            int fallback = -1;
            for (std::size_t i = 0; i < states_.size(); ++i) {
                if (states_[i].conditions.empty()) {
                    fallback = int(i);
                    break;
                }
            }
            if (fallback >= 0 && fallback != current_) {
                enter(fallback);
            } else if (fallback < 0 && current_ >= 0) {
                current_ = -1;  // nothing wanted: the poses stay where they are
            }
        }
    }
    if (current_ < 0) return;
    // speed scales only this state clock, so 0 freezes the pose while states can still change.
    stateTime_ += seconds * speed;
    apply();
}

// Writes the current state's tracks in order; if two drive the same property of one object, the
// later one wins. Relative tracks start from the rest pose and not from the present value, so
// nothing builds up: rest x 3 and sample 0.5 give 3.5 on every frame.
void Animator::apply() {
    if (current_ < 0) return;
    for (const Track& t : states_[size_t(current_)].tracks) {
        const AnimationTrack* tr = t.track.get();
        const Rest& r = rests_[size_t(t.rest)];
        GameObject* o = r.target.get();
        if (!tr || !o) continue;
        switch (r.property) {
            case AnimProperty::Position: {
                const Vec3 v = tr->sampleVec(stateTime_);
                o->transform().setLocalPosition(tr->relative ? r.vec + v : v);
                break;
            }
            case AnimProperty::Rotation: {
                const Quat q = Quat::fromEuler(tr->sampleVec(stateTime_));
                o->transform().setLocalRotation(tr->relative ? r.rot * q : q);
                break;
            }
            case AnimProperty::Scale: {
                const Vec3 v = tr->sampleVec(stateTime_);
                // Relative scale and colour multiply the rest value, so a sample of 1 leaves it
                // unchanged, whereas relative position and blend weight add to it, with 0 as the
                // neutral sample.
                o->transform().setLocalScale(tr->relative ? scale(r.vec, v) : v);
                break;
            }
            case AnimProperty::Color: {
                Component* c = r.component.get();
                // The component can be gone while its object lives on, so it is checked apart from
                // the object.
                if (!c) break;
                Color v = tr->sampleColor(stateTime_);
                if (tr->relative) v = {v.r * r.color.r, v.g * r.color.g, v.b * r.color.b, v.a * r.color.a};
                *static_cast<Color*>(r.field->address(*c)) = v;
                break;
            }
            case AnimProperty::BlendWeight: {
                BlendShape* b = refCast<BlendShape>(r.component).get();
                if (!b) break;
                const float w = tr->sampleVec(stateTime_).x;
                b->weight = tr->relative ? r.vec.x + w : w;
                break;
            }
        }
    }
}

// Joins the system's update list. Neither this nor onDisable() touches the state or its clock, so
// an animator switched back on goes on from where it stopped.
void Animator::onEnable() { world().system<AnimationSystem>().add(*this, world()); }

void Animator::onDisable() {
    if (AnimationSystem* s = world().findSystem<AnimationSystem>()) s->remove(*this);
}

// --- BlendShape ---------------------------------------------------------------------------------

void BlendShape::describe(TypeBuilder<BlendShape>& t) {
    t.name("BlendShape").field("weight", &BlendShape::weight).field("fullScale", &BlendShape::fullScale);
}

void BlendShape::setWeight(int shape, float value) {
    if (shape != 0) {
        log::warning("blend shape ", shape, " on ", gameObject().name(), " does not exist (only shape 0)");
        return;
    }
    // Stored as given; squashScale() limits it to 0..100 when it is used.
    weight = value;
}

Vec3 BlendShape::squashScale() const {
    const float t = clamp(weight, 0.0f, 100.0f) / 100.0f;
    return mix(Vec3::one(), fullScale, t);
}

// --- AnimationSystem ----------------------------------------------------------------------------

AnimationSystem::AnimationSystem() {
    animators_.reserve(512);
    idle_.reserve(512);
}

void AnimationSystem::add(Animator& a, World& w) {
    if (!world_) {
        world_ = &w;
        lastUnscaled_ = double(w.unscaledTime());
    }
    const Ref<Animator> r(a);
    if (std::find(animators_.begin(), animators_.end(), r) != animators_.end()) return;
    animators_.push_back(r);
    idle_.push_back(a.idle());
}

void AnimationSystem::remove(Animator& a) {
    const Ref<Animator> r(a);
    auto it = std::find(animators_.begin(), animators_.end(), r);
    if (it == animators_.end()) return;
    idle_.erase(idle_.begin() + (it - animators_.begin()));
    animators_.erase(it);
}

void AnimationSystem::present(float frameSeconds) {
    float unscaled = 0.0f;
    if (world_) {
        const double now = double(world_->unscaledTime());
        unscaled = float(std::min(now - lastUnscaled_, double(World::kMaxFrameSeconds)));
        lastUnscaled_ = now;
    }
    // An update reads only its own animator's states (tracks call no hooks), so the marks of the
    // others stay true through the walk; a mark is taken again after each update.
    const bool marksHold = idleAt_ == Animator::builds_;
    for (std::size_t i = 0; i < animators_.size();) {
        if (marksHold && idle_[i]) {
            ++i;
            continue;
        }
        Animator* a = animators_[i].get();
        if (!a) {
            animators_.erase(animators_.begin() + long(i));
            idle_.erase(idle_.begin() + long(i));
            continue;
        }
        if (!a->idle() && a->isActiveAndEnabled()) a->update(a->unscaledTime ? unscaled : frameSeconds);
        idle_[i] = a->idle();
        ++i;
    }
    idleAt_ = Animator::builds_;
}

void AnimationSystem::sceneUnloaded() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < animators_.size(); ++i) {
        if (!animators_[i]) continue;
        animators_[kept] = animators_[i];
        idle_[kept++] = idle_[i];
    }
    animators_.resize(kept);
    idle_.resize(kept);
}

void registerAnimTypes() {
    // Has to run before any scene is read, as the main program does, so that these four component
    // types are known by then.
    auto& r = TypeRegistry::instance();
    r.add<Animator>();
    r.add<AnimatorState>();
    r.add<AnimationTrack>();
    r.add<BlendShape>();
}

}  // namespace convoy
