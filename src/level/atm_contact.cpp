// Cash machine: a solid collider on its own object, so a car's body bumps into it; every
// new contact emits ten white notes of size 0.1 from _money, whose other settings are the
// effect's own.
#include "level/atm_contact.h"

#include "level/prop_contact.h"
#include "platform/core/contact.h"

using namespace convoy;

namespace game {

void AtmContact::describe(TypeBuilder<AtmContact>& t) { t.name("AtmContact").field("_money", &AtmContact::_money); }

void AtmContact::onContactBegin(const Contact& c) {
    const std::string* car = carTagOf(c.other);
    if (!car) return;
    if (ParticleSystem* money = _money.get()) money->emit(kNotes, 0.1f, Color::white());
    traceHit(gameObject(), "CashMachine", *car);
}

}  // namespace game
