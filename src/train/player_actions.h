#pragma once
// The player's train: seat markers, passengers and trailers in blocks of four, the
// recorded path the trailers follow, boarding, delivery at the open assembly point.
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "train/train_lists.h"
#include "train/train_steps.h"

namespace game {

class TrailerActions;

class PlayerActions : public convoy::Component {
public:
    static inline convoy::Ref<PlayerActions> instance;

    std::string playerName = "Player";
    convoy::List<std::string> enemyNames;
    int32_t playerScore = 0;
    int32_t trailerDistance = 18;
    float trailerSpeed = 5.0f;
    bool isTrailerFull = false;
    bool isTrailerEmpty = false;
    bool isOnPoint = false;
    bool isGround = false;
    bool isRamp = false;
    bool isRoad = false;
    convoy::Ref<convoy::GameObject> assemblyPointObject;
    convoy::Ref<convoy::GameObject> focusArrow;
    convoy::Ref<convoy::GameObject> emojiSpawner;
    convoy::Ref<convoy::GameObject> crashFX;
    ObjectList Seats;
    ObjectList Passengers;
    ObjectList TrailerParts;
    ObjectList Enemies;
    convoy::List<convoy::TemplateRef> PositiveEmojis;
    convoy::List<convoy::TemplateRef> NegativeEmojis;
    convoy::List<convoy::Vec3> PositionHistory;
    convoy::Vec3 _pathSpawnPoint{};
    convoy::TemplateRef _trailerPrefab;
    float shieldTime = 5.0f;
    bool isShieldTrailer = false;
    float _shieldTimer = 0.0f;
    int32_t lastTrailerPassengerCount = 0;
    bool isDisqualifiedOn = false;
    convoy::Ref<convoy::GameObject> availableEnemy;
    ObjectList CarModels;
    convoy::Ref<convoy::GameObject> wheelsParentObject;

    // Rams this car made and cuts of its own train so far, and where the last one touched:
    // the camera shakes and bursts on them. Run-time only, never scene data.
    int32_t trainHits = 0;
    convoy::Vec3 lastHitPoint{};
    void NoteTrainHit(convoy::Vec3 at) {
        ++trainHits;
        lastHitPoint = at;
    }

    static constexpr int kMaxHistory = 1000;

    PlayerActions();
    static void describe(convoy::TypeBuilder<PlayerActions>& t);

    void onCreate() override;
    void onStart() override;
    void onPhysicsTick() override;
    void onFrame() override;
    void onDestroy() override;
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
    void PlayerPath();
    void GetTrailerSeats();

    // Frame-tick steps, in order.
    void FocusArrowToAssemblyPoint();
    void TrailerEmptyCheck();
    void RemoveEmptyTrailer();
    void CheckAssemblyPointObject();
    void SetScore();
    void TrailerTriggerChange();
    void SetWheelsParentPosition();

    // Contact steps.
    void GetEnemies();
    void DisqualifiedTrailers(const convoy::Ref<convoy::GameObject>& other);
    void AddDefaultTrailer(const convoy::Ref<convoy::GameObject>& other);
    void AddEnemyTrailerCollision(const convoy::Contact& collision);
    void GetPassenger(const convoy::Ref<convoy::GameObject>& other);
    convoy::Routine PassengersToAssembly(convoy::Ref<convoy::GameObject> other);

    // Cuts trailer k and everything behind it off this train.
    void CutTrain(int k) { cutTrain(Seats, Passengers, TrailerParts, k); }
    // Empty while the train's lists are consistent; see trainInvariantViolation.
    std::string TrainInvariantViolation() const { return trainInvariantViolation(Seats, Passengers, TrailerParts); }
    // This train as the shared ram and pickup steps see it.
    TrainView train();

private:
    // The tag given to trailers of this train.
    static constexpr const char* trailerTag() { return "PlayerTrailer"; }

    std::vector<std::pair<uint64_t, uint32_t>> scratch_;
    TrailerUnits units_;
    PointContacts points_;
};

}  // namespace game
