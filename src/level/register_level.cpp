#include "level/register_level.h"

#include "level/assembly_point.h"
#include "level/atm_contact.h"
#include "level/auto_rotation.h"
#include "level/barrier_hold.h"
#include "level/barrier_trigger.h"
#include "level/destroy_game_object.h"
#include "level/focus_arrow.h"
#include "level/particle_on.h"
#include "level/passenger.h"
#include "level/passenger_spawner.h"
#include "level/point_spawner.h"
#include "level/point_spawner_clock.h"
#include "level/point_spawner_manual.h"
#include "level/rising_pop.h"
#include "level/smash_vegetable.h"
#include "level/text_follower.h"
#include "level/tree_actions.h"
#include "level/tree_animation.h"
#include "level/vox_auto_rotation.h"

namespace game {

void registerLevelTypes() {
    auto& r = convoy::TypeRegistry::instance();
    r.add<AssemblyPoint>();
    r.add<PointSpawnerManual>();
    r.add<PointSpawner>();
    r.add<PointSpawnerClock>();
    r.add<Passenger>();
    r.add<PassengerSpawner>();
    r.add<BarrierTrigger>();
    r.add<BarrierHold>();
    r.add<TreeActions>();
    r.add<SmashVegetable>();
    r.add<AtmContact>();
    r.add<TreeAnimation>();
    r.add<AutoRotation>();
    r.add<vox_AutoRotation>();
    r.add<TextFollower>();
    r.add<ParticleOn>();
    r.add<DestroyGameObject>();
    r.add<FocusArrow>();
    r.add<RisingPop>();
}

}  // namespace game
