#pragma once
// List surgery on a car's train: three parallel lists (seat markers, passengers,
// trailers) laid out in blocks of four behind the car's own four seats.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/list.h"

namespace game {

using ObjectList = convoy::List<convoy::Ref<convoy::GameObject>>;

// Drops every repeated entry, keeping the first occurrence and the order. `scratch` is
// working memory kept by the caller so steady ticks allocate nothing.
void removeRepeats(ObjectList& list, std::vector<std::pair<uint64_t, uint32_t>>& scratch);

// Removes trailer k and everything behind it (seats and passengers from 4k + 4 on). The
// removed trailers keep the passengers of their own blocks in their slots (settled first).
void cutTrain(ObjectList& seats, ObjectList& passengers, ObjectList& trailers, int k);

// Makes every slot of trailers[from..] name the passenger listed at its place (4 + 4i + k),
// or nobody past the end of the list. Between hand-outs a slot past the end keeps a passenger
// who has since moved up the list or left it, and one who came on board since has no slot
// yet: whoever takes a cut trailer takes its own passengers, once, and nobody is left behind.
void settleSlots(const ObjectList& passengers, const ObjectList& trailers, int from);

// Drops the entries whose objects are gone.
void removeMissing(ObjectList& list);

// The train invariant, as it holds right after the trailers' slots have been handed out:
// no list repeats an entry, Seats holds the car's four markers plus four per trailer,
// each trailer's markers and slots line up with its block; entries whose objects are gone
// are not counted. Returns the
// first violation found, or an empty string.
std::string trainInvariantViolation(const ObjectList& seats, const ObjectList& passengers, const ObjectList& trailers);

}  // namespace game
