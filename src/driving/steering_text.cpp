// SteeringText: asked at first activation, after every object of the scene has been created,
// so the player's car has already taken the run's keyboard scheme if there is one.
#include "driving/steering_text.h"

#include "driving/player_controller.h"
#include "game/game_manager.h"
#include "platform/app/hooks.h"
#include "platform/ui/ui.h"

using namespace convoy;

namespace game {

void SteeringText::describe(TypeBuilder<SteeringText>& t) {
    t.name("SteeringText").field("touchText", &SteeringText::touchText).field("keysText", &SteeringText::keysText);
}

bool SteeringText::PlayerSteersWithKeys() {
    const GameManager* gm = GameManager::instance.get();
    GameObject* car = gm ? gm->PlayerGameObject().get() : nullptr;
    const PlayerController* controller = car ? car->getComponent<PlayerController>() : nullptr;
    if (!controller) return app::runInfo().keyboardSteering;
    return !controller->isMobileController;
}

void SteeringText::onStart() {
    if (Text* text = getComponent<Text>()) text->text = PlayerSteersWithKeys() ? keysText : touchText;
}

}  // namespace game
