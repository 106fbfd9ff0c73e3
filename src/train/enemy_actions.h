#pragma once
// A rival's train: the same lists, path, boarding, delivery, ramming and pickups as the
// player's, under the rival's own names. Its trailers are tagged with its `playerName`
// followed by "Trailer"; its score goes to the game manager's slot of its object's name
// ("EnemyOne" .. "EnemyFour"). Unlike the player's train it keeps the seat markers of a
// listed trailer that destroyed itself until a surplus removal takes them off the end.
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "train/train_lists.h"
#include "train/train_steps.h"

namespace game {

class EnemyActions : public convoy::Component {
public:
    std::string playerName = "Default";
    convoy::List<std::string> enemyNames;
    int32_t trailerDistance = 18;
    int32_t enemyScore = 0;
    float trailerSpeed = 5.0f;
    bool isTrailerFull = false;
    bool isTrailerEmpty = false;
    bool isOnPoint = false;
    convoy::Ref<convoy::GameObject> assemblyPointObject;
    convoy::Ref<convoy::GameObject> emojiSpawner;
    convoy::Ref<convoy::GameObject> availablePerson;
    convoy::Vec3 _pathSpawnPoint{};
    convoy::List<convoy::Vec3> PositionHistory;
    convoy::TemplateRef _trailerPrefab;
    ObjectList _seats;
    ObjectList _passengers;
    ObjectList TrailerParts;
    ObjectList enemies;
    convoy::List<convoy::TemplateRef> PositiveEmojis;
    convoy::List<convoy::TemplateRef> NegativeEmojis;
    int32_t lastTrailerPassengerCount = 0;
    float shieldTimer = 0.0f;
    float shieldTime = 5.0f;
    bool isShieldTrailer = false;
    bool isDisqualifiedOn = false;
    convoy::Ref<convoy::GameObject> availableEnemy;
    convoy::Ref<convoy::GameObject> crashFX;

    EnemyActions();
    static void describe(convoy::TypeBuilder<EnemyActions>& t);

    void onStart() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onTriggerBegin(const convoy::Contact& c) override;
    void onTriggerEnd(const convoy::Contact& c) override;
    void onContactBegin(const convoy::Contact& c) override;

    // Physics-tick steps, in order.
    void RemoveRepeats();
    void ShieldTime();
    void SeatThePassengers();
    void AddPassengerToTrailerList();
    void TrailerFullCheck();
    void SpawnTrailer();
    void EnemyPath();
    void GetTrailerSeats();

    // Frame-tick steps, in order.
    void TrailerEmptyCheck();
    void RemoveEmptyTrailer();
    void CheckAssemblyPointObject();
    void SetScore();
    void TrailerTriggerChange();

    // Contact steps.
    void GetEnemies();
    void DisqualifiedTrailers(const convoy::Ref<convoy::GameObject>& other);
    void AddDefaultTrailer(const convoy::Ref<convoy::GameObject>& other);
    void AddEnemyTrailerCollision(const convoy::Contact& collision);
    void GetPassenger(const convoy::Ref<convoy::GameObject>& other);
    convoy::Routine PassengersToAssembly(convoy::Ref<convoy::GameObject> other);

    // Empty while the lists are consistent; seat markers that went with their trailer are
    // passed over, as this train keeps them until they reach the end of the list.
    std::string TrainInvariantViolation() const;
    // This train as the shared ram and pickup steps see it.
    TrainView train();

private:
    // Which of the game manager's rival slots this car's object name chooses (0 .. 3), or -1.
    int scoreSlot() const;

    std::string trailerTag_;
    std::vector<std::pair<uint64_t, uint32_t>> scratch_;
    TrailerUnits units_;
    PointContacts points_;
};

}  // namespace game
