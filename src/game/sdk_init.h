#pragma once
// The start-up component of the analytics services: lives from its scene to the end of the
// run, starts the progression service and reports "World1" two seconds later.
#include "platform/core/world.h"

namespace game {

class SDKinit : public convoy::Component {
public:
    static void describe(convoy::TypeBuilder<SDKinit>& t);

    void onCreate() override;
    void onStart() override;

private:
    convoy::Routine waitForinit();
};

}  // namespace game
