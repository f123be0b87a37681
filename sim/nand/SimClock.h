// The time a board and its devices share. Three counts run side by side, each where something
// reads it:
// - ticks: bus accesses and the processor's pacing rounds; the CPM timer counts them;
// - polls: read cycles and pacing rounds, the unit of the "fast" busy times (a die busy for N
//   of them is seen busy by the next N read cycles, whatever else happens on the bus);
// - ns: modelled time, in which the datasheet busy times run and a job's duration is told.
#pragma once
#include "basetypes.h"

namespace sim {

struct SimClock {
    u64 ticks = 0;
    u64 polls = 0;
    u64 ns = 0;
};

}  // namespace sim
