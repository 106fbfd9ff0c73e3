#include "level/assembly_point.h"

#include "game/game_manager.h"
#include "game/tags.h"
#include "level/point_spawner.h"
#include "level/point_spawner_manual.h"
#include "platform/core/contact.h"

using namespace convoy;

namespace game {

void AssemblyPoint::describe(TypeBuilder<AssemblyPoint>& t) {
    t.name("AssemblyPoint")
        .field("isContactForEnding", &AssemblyPoint::isContactForEnding)
        .field("destroyTime", &AssemblyPoint::destroyTime);
}

void AssemblyPoint::onEnable() { world().destroy(gameObject(), destroyTime); }

void AssemblyPoint::onTriggerBegin(const Contact& c) {
    GameObject* other = c.other.get();
    GameManager* gm = GameManager::instance.get();
    if (!other || !gm || !gm->isCarTag(other->tagId())) return;
    const std::string& name = gameObject().name();
    if (name == "LastAssemblyPoint(Clone)") {
        isContactForEnding = true;
        world().destroy(gameObject(), destroyTime);
    } else if (name == "LastAssemblyPoint") {
        isContactForEnding = true;
    }
}

void AssemblyPoint::onFrame() {
    // Nothing here clears the flag: after the contact it is written to the sequencers again each
    // frame while this component ticks.
    if (!isContactForEnding) return;
    if (PointSpawnerManual* seq = PointSpawnerManual::instance.get()) seq->isContactForEnding = true;
    // The random sequencer counts down to the level end from this contact.
    if (PointSpawner* random = PointSpawner::instance.get()) random->isContactForEnding = true;
}

}  // namespace game
