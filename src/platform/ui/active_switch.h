#pragma once
// Shows and hides objects when the button on the same object is pressed, after the
// button's own bindings: a pause control that opens its panel, a resume control that
// closes it. Needs a Button on its object; the lists are scene data.
#include "platform/core/list.h"
#include "platform/core/object.h"

namespace convoy {

class ActiveSwitch : public Component {
public:
    List<Ref<GameObject>> show;
    List<Ref<GameObject>> hide;

    void onCreate() override;
    // What a press does; missing objects are skipped.
    void apply();

    static void describe(TypeBuilder<ActiveSwitch>& t);
};

}  // namespace convoy
