// system_list.h — the plug-in's systems, one row each, and the orders in which the
// host's calls reach them. A row is the whole registration of a system: the
// dispatcher (atsplugin.cpp) expands the rows into Initialize, Dispose, the frame,
// KeyDown, KeyUp and SetBeaconData, and the frame's plan takes each system's bit
// from its row. Only names are here; the entry points are declared in each
// system's header (systems.h gathers them for the dispatcher).
//
// TAVREL_SYSTEM(id, init, destroy, frame, keyDown, keyUp, beacon), a hook the
// system has not written as kNoHook:
//   init     at every train start, right after destroy; returns whether the
//            system has work in a frame with this configuration (a system with
//            a frame hook must say so: a bool Init)
//   destroy  at every train start before init, and at Dispose
//   frame    once a frame, after gState took the frame's state
//   keyDown  every KeyDown with the host's key number; keyUp every KeyUp
//   beacon   every SetBeaconData of a type in the beacon table (beacon_table.h)
// The rows stand in the order of Initialize, which is also that of Dispose and
// SetBeaconData: handle arbitration first, as every later Init may take holds.

#pragma once

// clang-format off
#define TAVREL_SYSTEMS(TAVREL_SYSTEM)                                                                        \
    TAVREL_SYSTEM(TrainControl, InitTrainControl, DestroyTrainControl, TrainControl,                         \
                  TrainControlKeyPressed, TrainControlKeyReleased, kNoHook)                                  \
    TAVREL_SYSTEM(PowerControl, InitPowerControl, DestroyPowerControl, PowerControl,                         \
                  PowerControlKeyPressed, kNoHook, PowerBeacon)                                              \
    TAVREL_SYSTEM(Windshield, InitWindshield, DestroyWindshield, AnimateWindshield,                          \
                  WindshieldKeyPressed, kNoHook, WindshieldBeacon)                                           \
    TAVREL_SYSTEM(BRSafety, InitBRSafety, DestroyBRSafety, BRSafety,                                         \
                  BRSafetyKeyPressed, BRSafetyKeyReleased, SetBRSafetyStatus)                                \
    TAVREL_SYSTEM(Vigilance, InitVigilance, DestroyVigilance, CheckVigilance,                                \
                  VigilanceKeyPressed, kNoHook, kNoHook)                                                     \
    TAVREL_SYSTEM(SpeedControl, InitSpeedControl, DestroySpeedControl, CheckSpeed,                           \
                  kNoHook, kNoHook, kNoHook)                                                                 \
    TAVREL_SYSTEM(Miscellaneous, InitMiscellaneous, DestroyMiscellaneous, RunMiscellaneous,                  \
                  miscKeyPressed, kNoHook, kNoHook)                                                          \
    TAVREL_SYSTEM(Traction, InitTraction, DestroyTraction, RunTraction,                                      \
                  TractionKeyPressed, kNoHook, TractionSetData)                                              \
    TAVREL_SYSTEM(DESafety, InitDESafety, DestroyDESafety, DESafety,                                         \
                  DESafetyKeyPressed, kNoHook, SetDESafetyStatus)
// clang-format on

// The systems by their row ids, in the rows' order.
enum class System : int {
#define TAVREL_SYSTEM_ID(id, ...) id,
    TAVREL_SYSTEMS(TAVREL_SYSTEM_ID)
#undef TAVREL_SYSTEM_ID
    count
};
constexpr int kSystemCount = static_cast<int>(System::count);

// The calls whose order is not the rows'. Each lists every system with that hook
// once and no other (the dispatcher's build checks it, naming a system left out).
// Elapse: the power gaps act on the power before the speed selector looks at it.
constexpr System kFrameOrder[] = {System::PowerControl, System::TrainControl, System::Windshield,
                                  System::BRSafety,     System::Vigilance,    System::SpeedControl,
                                  System::Miscellaneous, System::Traction,    System::DESafety};
// KeyDown: the traction keys before the cab's lamps, the speed selector last.
constexpr System kKeyDownOrder[] = {System::PowerControl, System::Windshield, System::BRSafety,
                                    System::Vigilance,    System::Traction,   System::Miscellaneous,
                                    System::DESafety,     System::TrainControl};
// KeyUp: AWS and TPWS, then the speed selector.
constexpr System kKeyUpOrder[] = {System::BRSafety, System::TrainControl};
