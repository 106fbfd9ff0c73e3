#pragma once
// The level's game manager: the five cars, their scores, the flags of the level's course,
// money, level number and the per-car selection and unlock lists.
#include <optional>
#include <string>
#include <vector>

#include "game/tags.h"
#include "platform/core/world.h"

namespace game {

inline constexpr std::string_view kCarSelectScene = "Car Select";
inline constexpr std::string_view kTutorialScene = "Tutorial Level";

class GameManager : public convoy::Component {
public:
    static inline convoy::Ref<GameManager> instance;

    int32_t availableLevelBound = 4;
    int32_t currentLevelCounter = 1;
    int32_t levelOneCounter = 0;
    int32_t levelTwoCounter = 0;
    int32_t levelThreeCounter = 0;
    int32_t levelFourCounter = 0;
    int32_t levelFiveCounter = 0;
    int32_t levelSixCounter = 0;
    int32_t levelSevenCounter = 0;
    int32_t levelEightCounter = 0;
    int32_t levelNineCounter = 0;
    int32_t levelTenCounter = 0;
    bool L_endEvents = false;
    std::string currentScene;  // name of the scene active when created
    int32_t _currentLevel = 1;
    bool _isPlaying = false;
    bool _isEndOfLevel = false;
    int32_t _availableMoney = 0;
    std::string _playerTag = tags::Player.text();
    std::string _enemyOneTag = "William";
    std::string _enemyTwoTag = "Ashley";
    std::string _enemyThreeTag = "Joshua";
    std::string _enemyFourTag = "Madison";
    int32_t _playerScore = 0;
    int32_t _enemyOneScore = 0;
    int32_t _enemyTwoScore = 0;
    int32_t _enemyThreeScore = 0;
    int32_t _enemyFourScore = 0;
    convoy::Ref<convoy::GameObject> _playerObject;
    convoy::Ref<convoy::GameObject> _enemyOneObject;
    convoy::Ref<convoy::GameObject> _enemyTwoObject;
    convoy::Ref<convoy::GameObject> _enemyThreeObject;
    convoy::Ref<convoy::GameObject> _enemyFourObject;
    convoy::List<int32_t> _selectedCars;
    convoy::List<int32_t> _openedCars;
    convoy::List<convoy::Ref<convoy::GameObject>> CarModels;
    convoy::List<convoy::Ref<convoy::GameObject>> CarModelsTwo;
    // In a level the roster's body models are the player's train's list. The train library
    // sets where that list is when it registers (the game library knows no train); null
    // when there is no player train.
    using CarModelsSource = convoy::List<convoy::Ref<convoy::GameObject>>* (*)();
    static inline CarModelsSource playerTrainCarModels = nullptr;
    bool _isPlatformRotate = false;

    static void describe(convoy::TypeBuilder<GameManager>& t);

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

    // --- properties ---
    convoy::List<int32_t> SelectedCars() const { return _selectedCars; }
    convoy::List<int32_t> OpenedCars() const { return _openedCars; }
    std::string PlayerObjectTag() const { return tagOf(_playerObject); }
    std::string EnemyOneObjectTag() const { return tagOf(_enemyOneObject); }
    std::string EnemyTwoObjectTag() const { return tagOf(_enemyTwoObject); }
    std::string EnemyThreeObjectTag() const { return tagOf(_enemyThreeObject); }
    std::string EnemyFourObjectTag() const { return tagOf(_enemyFourObject); }
    convoy::Transform* PlayerObjectTransform() const { return transformOf(_playerObject); }
    convoy::Transform* EnemyOneObjectTransform() const { return transformOf(_enemyOneObject); }
    convoy::Transform* EnemyTwoObjectTransform() const { return transformOf(_enemyTwoObject); }
    convoy::Transform* EnemyThreeObjectTransform() const { return transformOf(_enemyThreeObject); }
    convoy::Transform* EnemyFourObjectTransform() const { return transformOf(_enemyFourObject); }
    convoy::Ref<convoy::GameObject> PlayerGameObject() const { return _playerObject; }
    // `_CarModels` and `_CarModelsTwo`: a leading underscore before a capital is reserved in C++.
    convoy::List<convoy::Ref<convoy::GameObject>> CarModels_() const { return CarModels; }
    convoy::List<convoy::Ref<convoy::GameObject>> CarModelsTwo_() const { return CarModelsTwo; }

    bool IsPlaying() const { return _isPlaying; }
    void setIsPlaying(bool v) { _isPlaying = v; }
    bool IsEndOfLevel() const { return _isEndOfLevel; }
    void setIsEndOfLevel(bool v) { _isEndOfLevel = v; }
    bool IsPlatformRotate() const { return _isPlatformRotate; }
    void setIsPlatformRotate(bool v) { _isPlatformRotate = v; }

    int32_t PlayerScore() const { return _playerScore; }
    void setPlayerScore(int32_t v) { _playerScore = v; }
    int32_t EnemyOneScore() const { return _enemyOneScore; }
    void setEnemyOneScore(int32_t v) { _enemyOneScore = v; }
    int32_t EnemyTwoScore() const { return _enemyTwoScore; }
    void setEnemyTwoScore(int32_t v) { _enemyTwoScore = v; }
    int32_t EnemyThreeScore() const { return _enemyThreeScore; }
    void setEnemyThreeScore(int32_t v) { _enemyThreeScore = v; }
    int32_t EnemyFourScore() const { return _enemyFourScore; }
    void setEnemyFourScore(int32_t v) { _enemyFourScore = v; }

    int32_t AvailableMoney() const { return _availableMoney; }
    void setAvailableMoney(int32_t v);  // saved under "AvailableMoney"
    int32_t CurrentLevel() const { return _currentLevel; }
    void setCurrentLevel(int32_t v);  // ignored above availableLevelBound, else saved

    // True when the object bears one of the five car tags.
    bool isCarTag(convoy::TagId tag) const;
    // True when the object bears the trailer tag of one of the five cars (its tag followed by
    // "Trailer"), or of the player's car.
    bool isCarTrailerTag(convoy::TagId tag) const;
    bool isPlayerTrailerTag(convoy::TagId tag) const;

    // Steps shared by the first activation and the garage's frame tick.
    void ReadSelection();
    void ReadUnlocks();
    void SwitchCarModel();

    // Analytics: the level-start report (last step of the first activation) and the
    // level-end report (frame tick, once, after the level has ended).
    void StartLevelEvents();
    void EndLevelEvents();

private:
    static std::string tagOf(const convoy::Ref<convoy::GameObject>& r);
    // The trailer tag of car i (0 the player, 1..4 the rivals), made again only when that
    // car's tag has changed; nothing when the car is missing or bears an empty tag.
    std::optional<convoy::TagId> trailerTagOfCar(int i) const;
    struct TrailerTag {
        uint64_t carTagChanges = 0;
        convoy::Ref<convoy::GameObject> car;
        convoy::TagId tag;
    };
    mutable TrailerTag trailerTags_[5];
    static convoy::Transform* transformOf(const convoy::Ref<convoy::GameObject>& r);
    void prepareKeys();

    // Keys per roster index, built once so the garage's per-frame reads allocate nothing.
    std::vector<std::string> selectedKeys_, lockKeys_;
};

}  // namespace game
