// Analytics start-up: its object survives every scene load; the "World1" start goes out two
// seconds of scaled time after the first activation, wherever the player is by then.
#include "game/sdk_init.h"

#include "platform/services/analytics.h"

using namespace convoy;

namespace game {

void SDKinit::describe(TypeBuilder<SDKinit>& t) { t.name("SDKinit"); }

void SDKinit::onCreate() { world().keepAcrossLoads(gameObject()); }

void SDKinit::onStart() {
    analytics::Analytics::current().initialise();
    startRoutine(waitForinit());
}

Routine SDKinit::waitForinit() {
    co_await wait(2.0f);
    analytics::Analytics::current().progression(analytics::Status::Start, "World1");
}

}  // namespace game
