#include "screens/register_screens.h"

#include "screens/ui_manager.h"

namespace game {

void registerScreensTypes() { convoy::TypeRegistry::instance().add<UIManager>(); }

}  // namespace game
