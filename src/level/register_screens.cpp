#include "level/register_screens.h"

#include "level/confetti_rain.h"
#include "level/start_control.h"
#include "level/tutorial.h"
#include "level/tutorial_arrow3d.h"
#include "level/tutorial_pages.h"
#include "level/tutorial_trigger.h"
#include "level/ui_manager.h"

namespace game {

void registerScreensTypes() {
    convoy::TypeRegistry::instance().add<UIManager>();
    convoy::TypeRegistry::instance().add<StartControl>();
    convoy::TypeRegistry::instance().add<Tutorial>();
    convoy::TypeRegistry::instance().add<TutorialTrigger>();
    convoy::TypeRegistry::instance().add<TutorialArrow3D>();
    convoy::TypeRegistry::instance().add<TutorialPages>();
    convoy::TypeRegistry::instance().add<ConfettiRain>();
}

}  // namespace game
