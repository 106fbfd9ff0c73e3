// The unlock bar. When the panel is first shown it reads the open flags and the stored
// step count, picks the first locked car and draws the steps it already has. One second
// later, by delayed calls scheduled every frame, the step of this showing is stored once and
// the bar fills over one second with a rising sound; then the continue control appears.
// All arithmetic of the bar is in float, so the last step of any car ends at exactly 1.
#include "garage/car_progress.h"

#include <cmath>

#include "game/store_keys.h"
#include "platform/store/store.h"

using namespace convoy;

namespace game {

void CarProgress::describe(TypeBuilder<CarProgress>& t) {
    using C = CarProgress;
    t.name("CarProgress")
        .field("availableOpenCarImage", &C::availableOpenCarImage)
        .field("availableClosedCarImage", &C::availableClosedCarImage)
        .field("continueButton", &C::continueButton)
        .field("progressText", &C::progressText)
        .field("carOpenFx", &C::carOpenFx)
        .field("OpenCarImages", &C::OpenCarImages)
        .field("ClosedCarImages", &C::ClosedCarImages)
        .field("CarLocks", &C::CarLocks)
        .field("fillCount", &C::fillCount)
        .field("constantFillCount", &C::constantFillCount)
        .field("availableFill", &C::availableFill)
        .field("fillSound", &C::fillSound)
        .field("fillTimer", &C::fillTimer)
        .field("isFillingDone", &C::isFillingDone)
        .field("isFillCountIncreased", &C::isFillCountIncreased)
        .field("CarNames", &C::CarNames)
        .field("unlockText", &C::unlockText)
        .method("FillCarProgress", &C::FillCarProgress)
        .method("FillOpenCarImage", &C::FillOpenCarImage);
}

int32_t CarProgress::stepsFor(int index) {
    switch (index) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 7: return 10;
        default: return 4;
    }
}

std::string CarProgress::percentText(float value) {
    const double r = std::round(static_cast<double>(value));  // halves away from zero
    std::string out = "% ";
    if (r != 0.0) out += std::to_string(static_cast<long long>(r));
    return out;
}

int CarProgress::nextLockedCar() const {
    for (int i = 0; i < CarLocks.count(); ++i)
        if (CarLocks[static_cast<size_t>(i)] == 0) return i;
    return -1;
}

std::string CarProgress::unlockLine(std::string_view carName, int32_t levelsLeft) {
    std::string line(carName);
    if (levelsLeft <= 0) return line + " unlocked!";
    line += ": " + std::to_string(levelsLeft) + (levelsLeft == 1 ? " more level" : " more levels");
    return line;
}

void CarProgress::ShowLevelsLeft(int car, int32_t steps) {
    Text* text = unlockText.get();
    if (!text || car < 0) return;
    const auto at = static_cast<size_t>(car);
    const std::string name = at < CarNames.size() ? CarNames[at] : "Car " + std::to_string(car + 1);
    text->text = unlockLine(name, availableFill - steps);
}

void CarProgress::onCreate() {
    SetFirstCarOpened();
    GetCarLockRecords();
    GetFillCountRecord();
    SelectSprites();
    SetCarCycles();
    GetStartFill();
    ShowLevelsLeft(nextLockedCar(), fillCount);
}

void CarProgress::SetFirstCarOpened() { Store::current().setInt(keys::carLocks(0), 1); }

void CarProgress::GetCarLockRecords() {
    const Store& store = Store::current();
    for (int i = 0; i < CarLocks.count(); ++i) CarLocks[static_cast<size_t>(i)] = store.getInt(keys::carLocks(i), 0);
}

void CarProgress::GetFillCountRecord() {
    // A negative count cannot come from this panel: a damaged store starts the bar empty.
    fillCount = std::max(0, Store::current().getInt(keys::FillCount, 0));
    constantFillCount = fillCount;
}

void CarProgress::SelectSprites() {
    const int next = nextLockedCar();
    if (next < 0) return;
    const auto at = static_cast<size_t>(next);
    if (Image* open = availableOpenCarImage.get(); open && at < OpenCarImages.size()) open->sprite = OpenCarImages[at];
    if (Image* closed = availableClosedCarImage.get(); closed && at < ClosedCarImages.size())
        closed->sprite = ClosedCarImages[at];
}

void CarProgress::SetCarCycles() {
    const int next = nextLockedCar();
    if (next < 0) return;
    availableFill = stepsFor(next);
    // A stored count at or above what the car needs (an edited or damaged store) would
    // never open it: such a bar is one step from full, so this showing opens the car.
    if (fillCount >= availableFill) {
        fillCount = availableFill - 1;
        constantFillCount = fillCount;
    }
}

void CarProgress::GetStartFill() {
    if (availableFill <= 0) return;  // no car to fill and no steps in the scene data
    const float filled = (1.0f / static_cast<float>(availableFill)) * static_cast<float>(fillCount);
    if (Image* open = availableOpenCarImage.get()) open->fillAmount += filled;
    if (Text* text = progressText.get()) text->text = percentText(filled * 100.0f);
}

void CarProgress::onFrame() {
    invoke("FillCarProgress", 1.0f);
    invoke("FillOpenCarImage", 1.0f);
    if (isFillingDone)
        if (GameObject* b = continueButton.get()) b->setActive(true);
    if (Image* open = availableOpenCarImage.get(); open && open->fillAmount == 1.0f)
        if (GameObject* fx = carOpenFx.get()) fx->setActive(true);
}

void CarProgress::FillCarProgress() {
    for (int i = 0; i < CarLocks.count(); ++i) {
        int32_t& lock = CarLocks[static_cast<size_t>(i)];
        if (isFillCountIncreased || lock != 0) continue;
        if (fillCount < availableFill) {
            ++fillCount;
            Store& store = Store::current();
            ShowLevelsLeft(i, fillCount);
            if (fillCount == availableFill) {
                lock = 1;
                store.setInt(keys::carLocks(i), 1);
                fillCount = 0;
            }
            store.setInt(keys::FillCount, fillCount);
        }
        isFillCountIncreased = true;
    }
}

void CarProgress::FillOpenCarImage() {
    if (isFillingDone) return;
    fillTimer += Time::deltaTime();
    if (availableFill <= 0) {  // nothing to fill: the bar is done as it stands
        isFillingDone = true;
        return;
    }
    const float step = 1.0f / static_cast<float>(availableFill);
    const float from = step * static_cast<float>(constantFillCount);
    const float to = from + step;
    const float t = std::clamp(fillTimer, 0.0f, 1.0f);
    const float value = from + (to - from) * t;
    if (Image* open = availableOpenCarImage.get()) open->fillAmount = value;
    if (Text* text = progressText.get()) text->text = percentText(value * 100.0f);
    startRoutine(PlayFillSound());
    if (value >= to) isFillingDone = true;
}

Routine CarProgress::PlayFillSound() {
    if (isFillingDone) co_return;
    co_await wait(0.05f);
    for (;;) {
        if (AudioSource* sound = fillSound.get(); sound && !sound->isPlaying()) {
            sound->setPitch(sound->pitch + 0.1f);
            sound->play();
        }
        if (isFillingDone) co_return;
        co_await wait(0.05f);
    }
}

}  // namespace game
