// The five car tags come from the game manager (GameManager::isCarTag).
#include "level/prop_contact.h"

#include "game/game_manager.h"
#include "game/tags.h"
#include "platform/core/trace.h"

using namespace convoy;

namespace game {

const std::string* carTagOf(const Ref<GameObject>& other) {
    GameObject* o = other.get();
    GameManager* gm = GameManager::instance.get();
    if (!o || !gm || !gm->isCarTag(o->tagId())) return nullptr;
    return &o->tag();
}

void traceHit(const GameObject& prop, std::string_view kind, const std::string& car) {
    traceEvent("prop.hit").field("prop", prop.name()).field("kind", kind).field("car", car);
}

}  // namespace game
