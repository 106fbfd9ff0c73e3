#pragma once
// The barrier that breaks trains: a trailer of any car that runs into it is cut off with
// every trailer behind it, and they are thrown back as loose trailers; loose trailers that
// rest against it are pushed away.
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

    void Cut(const convoy::Contact& c);

    // The parts of a car's train a cut reads and writes, whichever component keeps them.
    struct Train {
        bool* isOnPoint = nullptr;
        bool* isShieldTrailer = nullptr;
        float* shieldTimer = nullptr;
        ObjectList trailers, seats, passengers;  // shared with the train component
        convoy::Ref<convoy::GameObject> emojiSpawner;
    };
    // The train of `car` for the car tag `name`: the player's for "Player", else a rival's.
    static bool trainOf(convoy::GameObject& car, const std::string& name, Train& out);
};

}  // namespace game
