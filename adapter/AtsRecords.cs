// AtsRecords.cs — the host records byte for byte as the native library takes them,
// and the delegates of its sixteen exports (the standard calling convention on
// 32-bit Windows).

using System;
using System.Runtime.InteropServices;

namespace Tavrel.Adapter {

    // ---- the host records, byte for byte as the library takes them ----

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsVehicleSpec {
        public int BrakeNotches, PowerNotches, AtsNotch, B67Notch, Cars;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsVehicleState {
        public double Location;   // metres
        public float Speed;       // km/h, negative running backwards
        public int Time;          // ms of the classic clock
        public float BcPressure, MrPressure, ErPressure, BpPressure, SapPressure;   // kPa
        public float Current;     // A
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsBeaconData {
        public int Type, Signal;
        public float Distance;
        public int Optional;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct AtsHandles {
        public int Brake, Power, Reverser, ConstantSpeed;
    }

    // ---- the sixteen exports (standard calling convention on 32-bit Windows) ----

    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate void VoidCall();
    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate int VersionCall();
    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate void IntCall(int value);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate void VehicleCall(AtsVehicleSpec vehicle);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate AtsHandles ElapseCall(AtsVehicleState state, IntPtr panel, IntPtr sound);
    [UnmanagedFunctionPointer(CallingConvention.StdCall)] internal delegate void BeaconCall(AtsBeaconData beacon);
}
