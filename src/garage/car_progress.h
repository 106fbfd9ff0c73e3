#pragma once
// The unlock bar of the next locked car, on the panel the level's end screen opens.
// Each showing of the panel adds one step to that car; the last step opens it.
// Needs the saved progress ("CarLocks" + i, "FillCount") and two pictures per car (the
// coloured one is drawn as a filled image over the dark one). The panel is inactive in
// the scene, so everything here starts when it is first shown.
#include <string>
#include <string_view>

#include "platform/audio/audio.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace game {

class CarProgress : public convoy::Component {
public:
    convoy::Ref<convoy::Image> availableOpenCarImage;
    convoy::Ref<convoy::Image> availableClosedCarImage;
    convoy::Ref<convoy::GameObject> continueButton;
    convoy::Ref<convoy::Text> progressText;
    convoy::Ref<convoy::GameObject> carOpenFx;
    convoy::List<std::string> OpenCarImages;
    convoy::List<std::string> ClosedCarImages;
    convoy::List<int32_t> CarLocks;
    int32_t fillCount = 0;
    int32_t constantFillCount = 0;
    int32_t availableFill = 0;
    convoy::Ref<convoy::AudioSource> fillSound;
    float fillTimer = 0.0f;
    bool isFillingDone = false;
    bool isFillCountIncreased = false;
    // The roster's names by car index, and the line that names the next car with the levels
    // it still needs ("SPORT: 2 more levels"); it counts down as this showing's step lands.
    convoy::List<std::string> CarNames;
    convoy::Ref<convoy::Text> unlockText;

    static void describe(convoy::TypeBuilder<CarProgress>& t);

    void onCreate() override;
    void onFrame() override;

    void SetFirstCarOpened();
    void GetCarLockRecords();
    void GetFillCountRecord();
    void SelectSprites();
    void SetCarCycles();
    void GetStartFill();
    void FillCarProgress();
    void FillOpenCarImage();
    convoy::Routine PlayFillSound();

    // Steps the car at roster `index` needs before it opens.
    static int32_t stepsFor(int index);
    // The "##" number format: rounded half away from zero, no leading zeros, "" for 0.
    static std::string percentText(float value);
    // The first locked roster index, or -1 when every car is open.
    int nextLockedCar() const;
    // The unlock line for a car and the levels it still needs (0: it is open).
    static std::string unlockLine(std::string_view carName, int32_t levelsLeft);
    // Writes the unlock line for roster index `car`, which has `steps` of its steps.
    void ShowLevelsLeft(int car, int32_t steps);
};

}  // namespace game
