// systems.h — the systems' entry points, a group per system in the order in which
// Initialize starts them. Only the dispatcher (atsplugin.cpp) and unit tests include
// this header; systems meet each other only through the hold API (holds.h). The
// dispatcher calls every function declared here (a test reads both files).

#pragma once

#include "atsplugin.h"

// ---- handle arbitration and speed selector (traincontrol) ----
void InitTrainControl(int initBrake);
void DestroyTrainControl();
void SetPowerHandle(int notch);
void SetBrakeHandle(int notch);
void SetReverserHandle(int position);
void TrainControl();
void TrainControlKeyPressed(int key);
void TrainControlKeyReleased(int key);

// ---- power supply gaps and power-off reminder (powercontrol) ----
void InitPowerControl();
void DestroyPowerControl();
void PowerControl();
void PowerControlKeyPressed(int key);
void PowerBeacon(ATS_BEACONDATA b);

// ---- wipers and rain (windshield) ----
void InitWindshield();
void DestroyWindshield();
void AnimateWindshield();
void WindshieldKeyPressed(int key);
void WindshieldBeacon(ATS_BEACONDATA b);

// ---- AWS and TPWS (br_safety) ----
void InitBRSafety();
void DestroyBRSafety();
void BRSafety();
void BRSafetyKeyPressed(int key);
void BRSafetyKeyReleased(int key);
void BRSafetyReverserMovedOff();
void SetBRSafetyStatus(ATS_BEACONDATA b);

// ---- vigilance device ----
void InitVigilance();
void DestroyVigilance();
void CheckVigilance();
void VigilanceKeyPressed(int key, bool isKey);

// ---- overspeed control (speedcontrol) ----
void InitSpeedControl();
void DestroySpeedControl();
void CheckSpeed(float speed);

// ---- doors, horn and cab indicators (misc) ----
void InitMiscellaneous();
void DestroyMiscellaneous();
void RunMiscellaneous();
void miscKeyPressed(int key);
void hornSounded(int horn);
void requestDoorInterlocks(bool open);
void setDoorState(bool open);
void setDoorSide(int side);

// ---- traction models ----
void InitTraction();
void DestroyTraction();
void RunTraction();
void TractionKeyPressed(int key);
void TractionSetData(ATS_BEACONDATA b);

// ---- PZB90 (de_safety) ----
void InitDESafety();
void DestroyDESafety();
void DESafety();
void DESafetyKeyPressed(int key);
void SetDESafetyStatus(ATS_BEACONDATA b);
