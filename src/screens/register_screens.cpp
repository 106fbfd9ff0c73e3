#include "screens/register_screens.h"

#include "screens/confetti_rain.h"
#include "screens/start_control.h"
#include "screens/steering_text.h"
#include "screens/tutorial.h"
#include "screens/tutorial_arrow3d.h"
#include "screens/tutorial_pages.h"
#include "screens/tutorial_trigger.h"
#include "screens/ui_manager.h"

namespace game {

void registerScreensTypes() {
    convoy::TypeRegistry::instance().add<UIManager>();
    convoy::TypeRegistry::instance().add<StartControl>();
    convoy::TypeRegistry::instance().add<Tutorial>();
    convoy::TypeRegistry::instance().add<TutorialTrigger>();
    convoy::TypeRegistry::instance().add<TutorialArrow3D>();
    convoy::TypeRegistry::instance().add<TutorialPages>();
    convoy::TypeRegistry::instance().add<ConfettiRain>();
    convoy::TypeRegistry::instance().add<SteeringText>();
}

}  // namespace game
