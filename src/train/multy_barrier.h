#pragma once
// The barrier that breaks trains: a trailer of any car that runs into it is cut off with
// every trailer behind it, and they are thrown back as loose trailers; loose trailers that
// rest against it are pushed away.
#include "game/tags.h"
#include "platform/core/world.h"
#include "train/train_lists.h"

namespace game {

class MultyBarrier : public convoy::Component {
public:
    convoy::List<std::string> enemyNames;
    convoy::List<convoy::Ref<convoy::GameObject>> enemies;
    convoy::Ref<convoy::GameObject> crashPraticle;
    convoy::TemplateRef cryEmoji;
    convoy::Ref<convoy::GameObject> availableEnemy;
    float hitCountdown = 0.0f;
    float hitCountdownTimer = 0.0f;

    static void describe(convoy::TypeBuilder<MultyBarrier>& t);

    void onStart() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;
    void onContactStay(const convoy::Contact& c) override;

    // A trailer of a car in enemyNames touched the barrier: that train is cut there and the
    // cut trailers are thrown back loose.
    void Cut(const convoy::Contact& c);

private:
    tags::CarTagList carTags_;
};

}  // namespace game
