// Reads the player's score and its current assembly point (PlayerActions.instance): each
// point gained since the last frame is one delivery.
#include "train/delivery_pops.h"

#include <algorithm>

#include "level/rising_pop.h"
#include "train/player_actions.h"

using namespace convoy;

namespace game {

void DeliveryPops::describe(TypeBuilder<DeliveryPops>& t) {
    t.name("DeliveryPops")
        .field("popTemplate", &DeliveryPops::popTemplate)
        .field("poolSize", &DeliveryPops::poolSize)
        .field("sideStep", &DeliveryPops::sideStep);
}

void DeliveryPops::onStart() {
    if (PlayerActions* player = PlayerActions::instance.get()) seenScore_ = player->score;
    GameObject* original = popTemplate.root.get();
    if (!original) return;
    pool_.reserve(static_cast<size_t>(std::max(poolSize, 0)));
    for (int32_t i = 0; i < poolSize; ++i) {
        GameObject& copy = world().spawn(*original, transform());
        copy.setActive(false);
        if (auto* pop = copy.getComponent<RisingPop>()) pool_.push_back(Ref<RisingPop>(*pop));
    }
}

void DeliveryPops::onFrame() {
    PlayerActions* player = PlayerActions::instance.get();
    if (!player) return;
    const int32_t gained = player->score - seenScore_;
    seenScore_ = player->score;
    const Ref<GameObject>& point = player->assemblyPointObject.exists() ? player->assemblyPointObject
                                                                        : player->gameObject().ref();
    for (int32_t i = 0; i < gained; ++i) ShowPop(point);
}

void DeliveryPops::ShowPop(const Ref<GameObject>& at) {
    if (pool_.empty()) return;
    // Handed out in turn: the next one is the oldest, done or nearly so.
    RisingPop* pop = pool_[next_].get();
    const float side = (next_ % 2 == 0 ? -0.5f : 0.5f) * sideStep;
    next_ = (next_ + 1) % pool_.size();
    if (pop) pop->Restart(at, side);
}

int DeliveryPops::shownCount() const {
    int n = 0;
    for (const Ref<RisingPop>& p : pool_)
        if (const RisingPop* pop = p.get(); pop && pop->gameObject().activeSelf()) ++n;
    return n;
}

}  // namespace game
