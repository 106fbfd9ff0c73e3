#include "screens/register_screens.h"

#include "screens/start_control.h"
#include "screens/ui_manager.h"

namespace game {

void registerScreensTypes() {
    convoy::TypeRegistry::instance().add<UIManager>();
    convoy::TypeRegistry::instance().add<StartControl>();
}

}  // namespace game
