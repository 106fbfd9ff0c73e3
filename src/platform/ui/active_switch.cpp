// The switch listens on its object's button; the listener holds a handle, so a switch
// destroyed before its button is simply skipped.
#include "platform/ui/active_switch.h"

#include "platform/ui/ui.h"

namespace convoy {

void ActiveSwitch::describe(TypeBuilder<ActiveSwitch>& t) {
    t.name("ActiveSwitch").field("show", &ActiveSwitch::show).field("hide", &ActiveSwitch::hide);
}

void ActiveSwitch::onCreate() {
    Button* button = getComponent<Button>();
    if (!button) return;
    Ref<ActiveSwitch> self(this);
    button->addListener([self] {
        if (ActiveSwitch* s = self.get()) s->apply();
    });
}

void ActiveSwitch::apply() {
    for (const Ref<GameObject>& r : hide)
        if (GameObject* o = r.get()) o->setActive(false);
    for (const Ref<GameObject>& r : show)
        if (GameObject* o = r.get()) o->setActive(true);
}

}  // namespace convoy
