/*
 * Stands in for the game's links to animation, particles, sound, text and physics by writing calls
 * into maps that tests read afterwards. Creating the object installs it as the current links, and
 * destroying it removes them, so it has to live as long as the scene code that calls it. Entries
 * are keyed by object references, for animation together with the parameter name. Settings keep
 * only their latest value, while animation triggers and sound plays are counted. Queries are
 * answered from the same maps, so a test can also steer the game by filling them in.
 */
#pragma once
// Test double for the game's presentation and physics links: remembers every call.
#include <map>
#include <string>
#include <utility>

#include "game/links.h"

namespace gametest {

// Use one at a time: the destructor sets the links to null whatever is installed by then.
struct RecordingLinks : game::Links {
    using Key = std::pair<convoy::Ref<convoy::GameObject>, std::string>;
    // Orders by slot, then generation, then parameter name. The generation keeps an object that
    // reuses a freed slot apart from the earlier one: slot 5 generation 1 and slot 5 generation 2
    // are different keys.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const {
            auto ka = std::make_pair(a.first.slotIndex(), a.first.slotGeneration());
            auto kb = std::make_pair(b.first.slotIndex(), b.first.slotGeneration());
            return ka != kb ? ka < kb : a.second < b.second;
        }
    };
    // A template, so that the same order serves references to objects and to components.
    struct RefLess {
        template <class R>
        bool operator()(const R& a, const R& b) const {
            return std::make_pair(a.slotIndex(), a.slotGeneration()) < std::make_pair(b.slotIndex(), b.slotGeneration());
        }
    };
    std::map<Key, bool, KeyLess> bools;
    std::map<Key, int, KeyLess> triggers;
    std::map<convoy::Ref<convoy::GameObject>, bool, RefLess> particles;
    std::map<convoy::Ref<convoy::GameObject>, int, RefLess> soundPlays;
    std::map<convoy::Ref<convoy::GameObject>, float, RefLess> pitches;
    std::map<convoy::Ref<convoy::GameObject>, bool, RefLess> soundBusy;  // tests set this
    std::map<convoy::Ref<convoy::GameObject>, std::string, RefLess> texts;
    std::map<convoy::Ref<convoy::GameObject>, convoy::Color, RefLess> colours;
    // Keyed by component, so two colliders on one object have separate entries. The box collider
    // setting below is kept per object.
    std::map<convoy::Ref<convoy::Component>, bool, RefLess> colliderTrigger;
    std::map<convoy::Ref<convoy::GameObject>, bool, RefLess> boxTrigger, kinematic, gravity;

    RecordingLinks() { game::setLinks(this); }
    ~RecordingLinks() override { game::setLinks(nullptr); }

    void setAnimBool(convoy::GameObject& o, std::string_view p, bool v) override { bools[{o.ref(), std::string(p)}] = v; }
    // A missing entry starts at 0, so the first call makes the count 1.
    void setAnimTrigger(convoy::GameObject& o, std::string_view p) override { ++triggers[{o.ref(), std::string(p)}]; }
    // Asking about an unknown object adds an entry with false, so the presence of a key does not
    // mean that particles were ever played. soundPlaying does the same.
    bool particlesPlaying(convoy::GameObject& o) override { return particles[o.ref()]; }
    void playParticles(convoy::GameObject& o) override { particles[o.ref()] = true; }
    void stopParticles(convoy::GameObject& o) override { particles[o.ref()] = false; }
    bool soundPlaying(convoy::GameObject& o) override { return soundBusy[o.ref()]; }
    // Looks up without adding an entry. An object whose pitch was never set answers 1, the normal
    // speed.
    float soundPitch(convoy::GameObject& o) override {
        auto it = pitches.find(o.ref());
        return it == pitches.end() ? 1.0f : it->second;
    }
    void setSoundPitch(convoy::GameObject& o, float p) override { pitches[o.ref()] = p; }
    void playSound(convoy::GameObject& o) override { ++soundPlays[o.ref()]; }
    void setText(convoy::GameObject& o, std::string_view t) override { texts[o.ref()] = std::string(t); }
    void setColour(convoy::GameObject& o, convoy::Color c) override { colours[o.ref()] = c; }
    void setColliderTrigger(convoy::Component& c, bool t) override { colliderTrigger[c.ref()] = t; }
    void setBoxColliderTrigger(convoy::GameObject& o, bool t) override { boxTrigger[o.ref()] = t; }
    void setBodyKinematic(convoy::GameObject& o, bool k) override { kinematic[o.ref()] = k; }
    void setBodyGravity(convoy::GameObject& o, bool g) override { gravity[o.ref()] = g; }

    // Returns false both for a parameter set to false and for one never set. Use hasAnimBool where
    // a test must tell these apart.
    bool animBool(const convoy::GameObject& o, const std::string& p) const {
        auto it = bools.find({o.ref(), p});
        return it != bools.end() && it->second;
    }
    bool hasAnimBool(const convoy::GameObject& o, const std::string& p) const { return bools.count({o.ref(), p}) > 0; }
    int triggerCount(const convoy::GameObject& o, const std::string& p) const {
        auto it = triggers.find({o.ref(), p});
        return it == triggers.end() ? 0 : it->second;
    }
};

}  // namespace gametest
