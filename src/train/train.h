#pragma once
// A car's train, whoever drives the car: seat markers, passengers and trailers in blocks of
// four, the recorded path the trailers follow, boarding, delivery at the open assembly point,
// ramming other trains and collecting loose trailers. The player's and the rivals' train
// components derive from it and register its fields under their own scene names.
#include <string>
#include <vector>

#include "game/tags.h"
#include "platform/core/tag.h"
#include "platform/core/world.h"
#include "train/train_lists.h"
#include "train/train_steps.h"

namespace game {

class Train : public convoy::Component {
public:
    std::string playerName;
    convoy::List<std::string> enemyNames;
    int32_t score = 0;
    int32_t trailerDistance = 18;
    float trailerSpeed = 5.0f;
    bool isTrailerFull = false;
    bool isTrailerEmpty = false;
    bool isOnPoint = false;
    convoy::Ref<convoy::GameObject> assemblyPointObject;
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
    float shieldTimer = 0.0f;
    int32_t lastTrailerPassengerCount = 0;
    bool isDisqualifiedOn = false;
    convoy::Ref<convoy::GameObject> availableEnemy;

    static constexpr int kMaxHistory = 1000;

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
    void TrainPath();
    void GetTrailerSeats();

    // Frame-tick steps, in order (the arrow and the wheels only on the player's car).
    virtual void FocusArrowToAssemblyPoint() {}
    void TrailerEmptyCheck();
    void RemoveEmptyTrailer();
    void CheckAssemblyPointObject();
    virtual void SetScore() = 0;
    void TrailerTriggerChange();
    virtual void SetWheelsParentPosition() {}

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

    // The tag this train gives its trailers.
    virtual convoy::TagId trailerTag() = 0;
    // The player's own train (its rams and cuts shake the camera and bring emojis).
    bool isPlayers() const noexcept { return players_; }

protected:
    // `keepsDanglingSeats`: the rivals' way of purging, which keeps the seat markers of a
    // listed trailer that destroyed itself until a surplus removal takes them off the end,
    // and counts such a trailer in the empty check of that frame.
    Train(bool players, bool keepsDanglingSeats);

    // The score label over the car that bounces on each delivery, if any.
    virtual convoy::GameObject* scoreFollower() const = 0;

private:
    const bool players_;
    const bool keepsDanglingSeats_;
    std::vector<std::pair<uint64_t, uint32_t>> scratch_;
    TrailerUnits units_;
    PointContacts points_;
    tags::CarTagList rivalTags_;
};

}  // namespace game
