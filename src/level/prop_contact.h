#pragma once
// What the reacting props share: telling a car from anything else, and the trace line of a hit.
#include <string>
#include <string_view>

#include "platform/core/handle.h"

namespace convoy {
class GameObject;
}

namespace game {

// The car tag of `other` when it is one of the game manager's five cars, else null.
// Trailers and passengers are no cars.
const std::string* carTagOf(const convoy::Ref<convoy::GameObject>& other);
// Writes the prop.hit trace line: which prop, what kind, which car.
void traceHit(const convoy::GameObject& prop, std::string_view kind, const std::string& car);

}  // namespace game
