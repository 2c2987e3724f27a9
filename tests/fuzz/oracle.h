// oracle.h — what must hold whatever the input, beyond the promises every host
// checks (fuzz_host.h): the positions handed back are the combination of the holds
// standing, an emergency brake has a cause the drive can name, lamps and sounds
// show only what their keys allow, the travel meter reads the distance, and the
// shared timer and option-list helpers agree with their plain rules. The checks
// read the configuration as the train read it, so they live in the in-process
// programs only (oracle.cpp); the host calls them after every call when they are
// linked in. A broken rule fails like any broken promise: one "ERROR:" line, the
// input kept in the notes, abort.

#pragma once

#include <cstdint>

#include "host_abi.h"

namespace fuzzhost {

class Host;

enum class Call { Load, Dispose, Version, VehicleSpec, Initialize, Elapse, Power, Brake, Reverser, KeyDown,
                  KeyUp, Horn, DoorOpen, DoorClose, Signal, Beacon };

// One call as the host made it, and what came back.
struct CallFacts {
    Call call;
    int32_t arg = 0;                       // notch, position, key, horn, aspect, start mode
    const ATS_VEHICLESPEC* vehicleSpec = nullptr;   // SetVehicleSpec
    const ATS_VEHICLESTATE* state = nullptr; // Elapse
    const ATS_HANDLES* handles = nullptr;    // Elapse's answer
    const ATS_BEACONDATA* beacon = nullptr;  // SetBeaconData
    const int32_t* panel = nullptr;          // Elapse: the arrays the library wrote, when the host passed them
    const int32_t* sound = nullptr;
};

// The checks after a call; defined only where oracle.cpp is linked in.
void CheckRules(const Host& host, const CallFacts& facts) __attribute__((weak));
// A new input begins: the library's drop generator back where loading leaves it,
// so that two runs of one input see the same rain.
void BeginRules() __attribute__((weak));

}  // namespace fuzzhost
