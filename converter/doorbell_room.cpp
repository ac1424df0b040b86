#include "converter/doorbell_room.h"

#ifdef MELOTAB_MEASURED_ROOM
// Written by the firmware build from the linker's memory summary of the
// doorbell compiled with a table that holds only its end.
#include "demo_doorbell_room.h"

namespace melotab {

std::optional<ProgramRoom> DemoDoorbellRoom()
{
    return ProgramRoom{kDemoDoorbellProgramBytes, kDemoDoorbellCodeBytes};
}
#else
std::optional<ProgramRoom> DemoDoorbellRoom()
{
    return std::nullopt;
}
#endif

}  // namespace melotab
