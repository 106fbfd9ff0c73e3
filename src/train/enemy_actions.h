#pragma once
// A rival's train: the shared train under the rival's own scene names. Its trailers are
// tagged with its `playerName` followed by "Trailer"; its score goes to the game manager's
// slot of its object's name ("EnemyOne" .. "EnemyFour"). Unlike the player's train it keeps
// the seat markers of a listed trailer that destroyed itself until a surplus removal takes
// them off the end.
#include <string>

#include "platform/core/world.h"
#include "train/train.h"

namespace game {

class EnemyActions : public Train {
public:
    convoy::Ref<convoy::GameObject> availablePerson;

    EnemyActions();
    static void describe(convoy::TypeBuilder<EnemyActions>& t);

    void SetScore() override;
    convoy::TagId trailerTag() override;

private:
    convoy::GameObject* scoreFollower() const override;
    // Which of the game manager's rival slots this car's object name chooses (0 .. 3), or -1.
    int scoreSlot() const;

    // The trailer tag and the name it was made from, made again when the name changes.
    std::string trailerTagName_;
    convoy::TagId trailerTag_;
    bool trailerTagMade_ = false;
};

}  // namespace game
