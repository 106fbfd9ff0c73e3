#pragma once
// Every tag the game compares, in one place, interned when the program starts.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/list.h"
#include "platform/core/tag.h"

namespace game::tags {

inline const convoy::TagId Player{"Player"};
inline const convoy::TagId PlayerTrailer{"PlayerTrailer"};
inline const convoy::TagId DefaultTrailer{"DefaultTrailer"};
inline const convoy::TagId Person{"Person"};
inline const convoy::TagId AvailablePerson{"AvailablePerson"};
inline const convoy::TagId TransportedPerson{"TransportedPerson"};
inline const convoy::TagId AssemblyPoint{"AssemblyPoint"};
inline const convoy::TagId MapBoundary{"MapBoundary"};
inline const convoy::TagId Obstacle{"Obstacle"};
inline const convoy::TagId Ground{"Ground"};
inline const convoy::TagId Road{"Road"};
inline const convoy::TagId Ramp{"Ramp"};
inline const convoy::TagId Stone{"Stone"};
inline const convoy::TagId BarrierMulty{"BarrierMulty"};
inline const convoy::TagId Tree{"Tree"};
inline const convoy::TagId Umbrella{"Umbrella"};
inline const convoy::TagId Snowman{"Snowman"};

// What follows a car's tag in the tag of its train's trailers.
inline constexpr std::string_view kTrailerSuffix = "Trailer";

// A car's tag and the tag of its train's trailers.
struct CarTags {
    convoy::TagId car;
    convoy::TagId trailer;
};

// The car and trailer tags of a list of car names from the scene data ("enemyNames"),
// interned when the list is first read and again whenever its length changes.
class CarTagList {
public:
    const std::vector<CarTags>& of(const convoy::List<std::string>& names);

private:
    std::vector<CarTags> tags_;
    bool read_ = false;
};

}  // namespace game::tags
