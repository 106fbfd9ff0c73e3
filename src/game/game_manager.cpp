#include "game/game_manager.h"

#include <limits>

#include "game/store_keys.h"
#include "game/tags.h"
#include "platform/services/analytics.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void GameManager::describe(TypeBuilder<GameManager>& t) {
    t.name("GameManager")
        .field("availableLevelBound", &GameManager::availableLevelBound)
        .field("currentLevelCounter", &GameManager::currentLevelCounter)
        .field("levelOneCounter", &GameManager::levelOneCounter)
        .field("levelTwoCounter", &GameManager::levelTwoCounter)
        .field("levelThreeCounter", &GameManager::levelThreeCounter)
        .field("levelFourCounter", &GameManager::levelFourCounter)
        .field("levelFiveCounter", &GameManager::levelFiveCounter)
        .field("levelSixCounter", &GameManager::levelSixCounter)
        .field("levelSevenCounter", &GameManager::levelSevenCounter)
        .field("levelEightCounter", &GameManager::levelEightCounter)
        .field("levelNineCounter", &GameManager::levelNineCounter)
        .field("levelTenCounter", &GameManager::levelTenCounter)
        .field("L_endEvents", &GameManager::L_endEvents)
        .field("currentScene", &GameManager::currentScene)
        .field("_currentLevel", &GameManager::_currentLevel)
        .field("_isPlaying", &GameManager::_isPlaying)
        .field("_isEndOfLevel", &GameManager::_isEndOfLevel)
        .field("_availableMoney", &GameManager::_availableMoney)
        .field("_playerTag", &GameManager::_playerTag)
        .field("_enemyOneTag", &GameManager::_enemyOneTag)
        .field("_enemyTwoTag", &GameManager::_enemyTwoTag)
        .field("_enemyThreeTag", &GameManager::_enemyThreeTag)
        .field("_enemyFourTag", &GameManager::_enemyFourTag)
        .field("_playerScore", &GameManager::_playerScore)
        .field("_enemyOneScore", &GameManager::_enemyOneScore)
        .field("_enemyTwoScore", &GameManager::_enemyTwoScore)
        .field("_enemyThreeScore", &GameManager::_enemyThreeScore)
        .field("_enemyFourScore", &GameManager::_enemyFourScore)
        .field("_playerObject", &GameManager::_playerObject)
        .field("_enemyOneObject", &GameManager::_enemyOneObject)
        .field("_enemyTwoObject", &GameManager::_enemyTwoObject)
        .field("_enemyThreeObject", &GameManager::_enemyThreeObject)
        .field("_enemyFourObject", &GameManager::_enemyFourObject)
        .field("_selectedCars", &GameManager::_selectedCars)
        .field("_openedCars", &GameManager::_openedCars)
        .field("CarModels", &GameManager::CarModels)
        .field("CarModelsTwo", &GameManager::CarModelsTwo)
        .field("_isPlatformRotate", &GameManager::_isPlatformRotate);
}

std::string GameManager::tagOf(const Ref<GameObject>& r) {
    GameObject* o = r.get();
    return o ? o->tag() : std::string();
}

// Null when the object isn't there, so callers must check before use.
Transform* GameManager::transformOf(const Ref<GameObject>& r) {
    GameObject* o = r.get();
    return o ? &o->transform() : nullptr;
}

bool GameManager::isCarTag(TagId tag) const {
    for (const Ref<GameObject>* r :
         {&_playerObject, &_enemyOneObject, &_enemyTwoObject, &_enemyThreeObject, &_enemyFourObject}) {
        if (GameObject* o = r->get(); o && o->tagId() == tag) return true;
    }
    return false;
}

std::optional<TagId> GameManager::trailerTagOfCar(int i) const {
    const Ref<GameObject>* cars[] = {&_playerObject, &_enemyOneObject, &_enemyTwoObject, &_enemyThreeObject,
                                     &_enemyFourObject};
    const GameObject* o = cars[i]->get();
    if (!o || o->tag().empty()) return std::nullopt;
    TrailerTag& t = trailerTags_[i];
    if (t.car != *cars[i] || t.carTagChanges != o->tagChanges()) {
        t.car = *cars[i];
        t.carTagChanges = o->tagChanges();
        t.tag = TagId(o->tag() + std::string(tags::kTrailerSuffix));
    }
    return t.tag;
}

bool GameManager::isCarTrailerTag(TagId tag) const {
    for (int i = 0; i < 5; ++i)
        if (trailerTagOfCar(i) == tag) return true;
    return false;
}

bool GameManager::isPlayerTrailerTag(TagId tag) const { return trailerTagOfCar(0) == tag; }

void GameManager::setAvailableMoney(int32_t v) {
    _availableMoney = v;
    Store::current().setInt(keys::AvailableMoney, v);
}

void GameManager::setCurrentLevel(int32_t v) {
    // The bound itself is accepted: with 4, a 4 is saved and a 5 changes neither field nor store.
    if (v > availableLevelBound) return;
    _currentLevel = v;
    Store::current().setInt(keys::CurrentLevel, v);
}

void GameManager::onCreate() {
    instance = this;
    World& w = world();
    Store& store = Store::current();
    const std::string& scene = w.sceneName();

    if (scene != kCarSelectScene) {
        auto find = [&](const std::string& tag) {
            GameObject* o = w.findWithTag(tag);
            return o ? o->ref() : Ref<GameObject>();
        };
        _playerObject = find(_playerTag);
        _enemyOneObject = find(_enemyOneTag);
        _enemyTwoObject = find(_enemyTwoTag);
        _enemyThreeObject = find(_enemyThreeTag);
        _enemyFourObject = find(_enemyFourTag);
        for (int i = 0; i < 5; ++i) trailerTagOfCar(i);  // made now, so that no tick has to intern them
    }

    _availableMoney = store.has(keys::AvailableMoney) ? store.getInt(keys::AvailableMoney) : 0;
    _currentLevel = store.has(keys::CurrentLevel) ? store.getInt(keys::CurrentLevel) : 1;

    currentScene = scene;
    if (scene != kCarSelectScene) store.setString(keys::MarketLevel, scene);
    if (int n = keys::levelNumberOfScene(scene); n != 0) {
        currentLevelCounter = n;
        std::string_view key = keys::levelCounter(n);
        // A counter at the top of the 32-bit range stays there rather than wrapping.
        const int32_t entries = store.getInt(key, 1);
        const int32_t value = entries == std::numeric_limits<int32_t>::max() ? entries : entries + 1;
        int32_t* counters[] = {&levelOneCounter,  &levelTwoCounter, &levelThreeCounter, &levelFourCounter,
                               &levelFiveCounter, &levelSixCounter, &levelSevenCounter, &levelEightCounter,
                               &levelNineCounter, &levelTenCounter};
        *counters[n - 1] = value;
        store.setInt(key, value);
    }
    L_endEvents = false;
}

void GameManager::onStart() {
    if (currentScene != kCarSelectScene) {
        // The player's train component holds the roster's body models; this list becomes that very list.
        if (auto* models = playerTrainCarModels ? playerTrainCarModels() : nullptr) CarModels = *models;
    }
    for (int i = 0; i < CarModels.count(); ++i) _selectedCars.add(0);
    for (int i = 0; i < CarModels.count(); ++i) _openedCars.add(0);
    ReadSelection();
    ReadUnlocks();
    SwitchCarModel();
    StartLevelEvents();
}

void GameManager::onFrame() {
    if (currentScene == kCarSelectScene) {
        // Read again each frame so that a choice or unlock written to the store shows without a
        // reload; other scenes read it only in onStart.
        ReadSelection();
        ReadUnlocks();
        SwitchCarModel();
    } else {
        EndLevelEvents();
    }
}

namespace {
// "Level 1" .. "Level 10", or empty outside that range.
std::string_view levelName(int32_t n) {
    static constexpr std::string_view names[] = {"Level 1", "Level 2", "Level 3", "Level 4", "Level 5",
                                                 "Level 6", "Level 7", "Level 8", "Level 9", "Level 10"};
    return n >= 1 && n <= 10 ? names[n - 1] : std::string_view();
}
}  // namespace

void GameManager::StartLevelEvents() {
    auto& a = analytics::Analytics::current();
    // A level outside 1 to 10 sends no progression, only the plain event.
    if (std::string_view name = levelName(currentLevelCounter); !name.empty())
        a.progression(analytics::Status::Start, name);
    a.event("level_start");
    a.flush();
}

void GameManager::EndLevelEvents() {
    // _isEndOfLevel isn't cleared after the report, so L_endEvents is what keeps it from going out
    // every frame.
    if (!_isEndOfLevel || L_endEvents) return;
    auto& a = analytics::Analytics::current();
    if (std::string_view name = levelName(currentLevelCounter); !name.empty())
        a.progression(analytics::Status::Complete, name, _playerScore);
    a.event("level_finish");
    a.flush();
    L_endEvents = true;
}

void GameManager::onDestroy() {
    // A newer manager may have taken the slot; clearing it then would leave others without one.
    if (instance.get() == this) instance = nullptr;
}

void GameManager::prepareKeys() {
    // Both vectors grow together, so one size serves for both. With 3 keys and 5 models, indexes 3
    // and 4 are added; keys are never removed.
    while (static_cast<int>(selectedKeys_.size()) < CarModels.count()) {
        int i = static_cast<int>(selectedKeys_.size());
        selectedKeys_.push_back(keys::carSelected(i));
        lockKeys_.push_back(keys::carLocks(i));
    }
}

void GameManager::ReadSelection() {
    prepareKeys();
    Store& store = Store::current();
    for (int i = 0; i < CarModels.count(); ++i) {
        // Marks the first car as selected in a store that has no entry for it; a saved 0 is kept.
        // As this sits inside the loop, an empty roster never touches index 0. With 3 models and a
        // fresh store the list starts 1, 0, 0.
        if (!store.has(selectedKeys_[0])) store.setInt(selectedKeys_[0], 1);
        const std::string& key = selectedKeys_[static_cast<size_t>(i)];
        int32_t v = store.has(key) ? store.getInt(key) : 0;
        // The list may have been shortened by data; only existing entries are written.
        if (i < _selectedCars.count()) _selectedCars[static_cast<size_t>(i)] = v;
    }
}

void GameManager::ReadUnlocks() {
    prepareKeys();
    Store& store = Store::current();
    for (int i = 0; i < CarModels.count(); ++i) {
        // Same rule as for the selection: the first car starts unlocked, the others read as 0
        // until a value is stored.
        if (!store.has(lockKeys_[0])) store.setInt(lockKeys_[0], 1);
        const std::string& key = lockKeys_[static_cast<size_t>(i)];
        int32_t v = store.has(key) ? store.getInt(key) : 0;
        if (i < _openedCars.count()) _openedCars[static_cast<size_t>(i)] = v;
    }
}

void GameManager::SwitchCarModel() {
    // Only the list chosen here is switched; models in the other keep their state. It relies on
    // _selectedCars, so ReadSelection must run first.
    List<Ref<GameObject>>& models = _isPlatformRotate ? CarModelsTwo : CarModels;
    for (int i = 0; i < models.count(); ++i) {
        GameObject* model = models[static_cast<size_t>(i)].get();
        if (!model) continue;
        // A model list longer than the selection has no entry to follow; those models are left alone.
        if (i >= _selectedCars.count()) break;
        model->setActive(_selectedCars[static_cast<size_t>(i)] == 1);
    }
}

}  // namespace game
