// OpenBveApi.cs — our own declarations of the open-source simulator's public runtime
// interface for managed train plug-ins, written from its published names, signatures
// and enum values, to compile and test the adapter against. Build-only: it is never
// shipped, as the simulator brings its own assembly of this name.

using System;
using System.Reflection;

[assembly: AssemblyTitle("OpenBveApi")]
[assembly: AssemblyDescription("Build-only reference declarations of the simulator's plug-in interface")]
[assembly: AssemblyVersion("1.5.5.0")]
[assembly: AssemblyFileVersion("1.5.5.0")]

namespace OpenBveApi.Runtime {

    /// <summary>Plays the train's sound of this index; null when the train has no such sound.</summary>
    public delegate SoundHandle PlaySoundDelegate(int index, double volume, double pitch, bool looped);

    /// <summary>A sound the host plays. After every Elapse the host drops stopped handles and applies Volume and Pitch.</summary>
    public class SoundHandle {
        protected bool MyValid;
        protected double MyVolume;
        protected double MyPitch;
        public SoundHandle() { MyValid = true; MyVolume = 1.0; MyPitch = 1.0; }
        public bool Playing { get { return MyValid; } }
        public bool Stopped { get { return !MyValid; } }
        public double Volume { get { return MyVolume; } set { MyVolume = value; } }
        public double Pitch { get { return MyPitch; } set { MyPitch = value; } }
        public void Stop() { MyValid = false; }
    }

    /// <summary>How far a plug-in drives the train for the computer driver.</summary>
    public enum AISupport { None = 0, Basic = 1, Program = 2 }

    public class LoadProperties {
        private readonly string MyPluginFolder;
        private readonly string MyTrainFolder;
        private readonly PlaySoundDelegate MyPlaySound;
        public LoadProperties(string pluginFolder, string trainFolder, PlaySoundDelegate playSound) {
            MyPluginFolder = pluginFolder;
            MyTrainFolder = trainFolder;
            MyPlaySound = playSound;
            FailureReason = null;
        }
        public string PluginFolder { get { return MyPluginFolder; } }
        public string TrainFolder { get { return MyTrainFolder; } }
        public PlaySoundDelegate PlaySound { get { return MyPlaySound; } }
        public int[] Panel { get; set; }
        public AISupport AISupport { get; set; }
        public string FailureReason { get; set; }
    }

    public class VehicleSpecs {
        private readonly int MyPowerNotches, MyBrakeNotches, MyAtsNotch, MyB67Notch, MyCars;
        public VehicleSpecs(int powerNotches, int brakeNotches, int atsNotch, int b67Notch, int cars) {
            MyPowerNotches = powerNotches;
            MyBrakeNotches = brakeNotches;
            MyAtsNotch = atsNotch;
            MyB67Notch = b67Notch;
            MyCars = cars;
        }
        public int PowerNotches { get { return MyPowerNotches; } }
        public int BrakeNotches { get { return MyBrakeNotches; } }
        public int AtsNotch { get { return MyAtsNotch; } }
        public int B67Notch { get { return MyB67Notch; } }
        public int Cars { get { return MyCars; } }
    }

    public enum InitializationModes {
        /// <summary>The train starts with the service brake applied.</summary>
        OnService = -1,
        /// <summary>The train starts with the emergency brake applied.</summary>
        OnEmergency = 0,
        /// <summary>The train starts with the emergency brake applied and the safety system off.</summary>
        OffEmergency = 1
    }

    /// <summary>A speed, kept in metres per second.</summary>
    public class Speed {
        private readonly double MyValue;
        public Speed(double value) { MyValue = value; }
        public double MetersPerSecond { get { return MyValue; } }
        public double KilometersPerHour { get { return 3.6 * MyValue; } }
        public double MilesPerHour { get { return 2.236936 * MyValue; } }
    }

    /// <summary>A time, kept in seconds.</summary>
    public class Time {
        private readonly double MyValue;
        public Time(double value) { MyValue = value; }
        public double Seconds { get { return MyValue; } }
        public double Milliseconds { get { return 1000.0 * MyValue; } }
    }

    /// <summary>The train's state in a frame: location in metres, pressures in pascals.</summary>
    public class VehicleState {
        private readonly double MyLocation;
        private readonly Speed MySpeed;
        private readonly double MyBcPressure, MyMrPressure, MyErPressure, MyBpPressure, MySapPressure;
        public VehicleState(double location, Speed speed, double bcPressure, double mrPressure, double erPressure,
                            double bpPressure, double sapPressure) {
            MyLocation = location;
            MySpeed = speed;
            MyBcPressure = bcPressure;
            MyMrPressure = mrPressure;
            MyErPressure = erPressure;
            MyBpPressure = bpPressure;
            MySapPressure = sapPressure;
        }
        public double Location { get { return MyLocation; } }
        public Speed Speed { get { return MySpeed; } }
        public double BcPressure { get { return MyBcPressure; } }
        public double MrPressure { get { return MyMrPressure; } }
        public double ErPressure { get { return MyErPressure; } }
        public double BpPressure { get { return MyBpPressure; } }
        public double SapPressure { get { return MySapPressure; } }
    }

    /// <summary>The handles the train obeys; the plug-in may set them in Elapse.</summary>
    public class Handles {
        public Handles(int reverser, int powerNotch, int brakeNotch, bool constSpeed) {
            Reverser = reverser;
            PowerNotch = powerNotch;
            BrakeNotch = brakeNotch;
            ConstSpeed = constSpeed;
        }
        public int Reverser { get; set; }
        public int PowerNotch { get; set; }
        public int BrakeNotch { get; set; }
        public bool ConstSpeed { get; set; }
    }

    public class ElapseData {
        private readonly VehicleState MyVehicle;
        private readonly Time MyTotalTime;
        private readonly Time MyElapsedTime;
        public ElapseData(VehicleState vehicle, Handles handles, Time totalTime, Time elapsedTime) {
            MyVehicle = vehicle;
            Handles = handles;
            MyTotalTime = totalTime;
            MyElapsedTime = elapsedTime;
            DebugMessage = null;
        }
        public VehicleState Vehicle { get { return MyVehicle; } }
        public Handles Handles { get; set; }
        public Time TotalTime { get { return MyTotalTime; } }
        public Time ElapsedTime { get { return MyElapsedTime; } }
        public string DebugMessage { get; set; }
    }

    /// <summary>The plug-in keys: S ... L are the classic keys 0 ... 15.</summary>
    public enum VirtualKeys {
        S = 0, A1 = 1, A2 = 2, B1 = 3, B2 = 4, C1 = 5, C2 = 6, D = 7, E = 8, F = 9, G = 10, H = 11, I = 12, J = 13, K = 14, L = 15,
        // The simulator's further keys, named here by number: a plug-in receives them as 16 ... 38.
        Key16 = 16, Key17 = 17, Key18 = 18, Key19 = 19, Key20 = 20, Key21 = 21, Key22 = 22, Key23 = 23,
        Key24 = 24, Key25 = 25, Key26 = 26, Key27 = 27, Key28 = 28, Key29 = 29, Key30 = 30, Key31 = 31,
        Key32 = 32, Key33 = 33, Key34 = 34, Key35 = 35, Key36 = 36, Key37 = 37, Key38 = 38
    }

    public enum HornTypes { Primary = 1, Secondary = 2, Music = 3 }

    [Flags]
    public enum DoorStates { None = 0, Left = 1, Right = 2, Both = 3 }

    public class SignalData {
        private readonly int MyAspect;
        private readonly double MyDistance;
        public SignalData(int aspect, double distance) { MyAspect = aspect; MyDistance = distance; }
        public int Aspect { get { return MyAspect; } }
        public double Distance { get { return MyDistance; } }
    }

    public class BeaconData {
        private readonly int MyType;
        private readonly int MyOptional;
        private readonly SignalData MySignal;
        public BeaconData(int type, int optional, SignalData signal) { MyType = type; MyOptional = optional; MySignal = signal; }
        public int Type { get { return MyType; } }
        public int Optional { get { return MyOptional; } }
        public SignalData Signal { get { return MySignal; } }
    }

    /// <summary>What the computer driver asks of a plug-in that supports it.</summary>
    public class AIData {
        public AIData(Handles handles) { Handles = handles; }
        public Handles Handles { get; set; }
    }

    /// <summary>A managed train plug-in, as the simulator calls it.</summary>
    public interface IRuntime {
        bool Load(LoadProperties properties);
        void Unload();
        void SetVehicleSpecs(VehicleSpecs specs);
        void Initialize(InitializationModes mode);
        void Elapse(ElapseData data);
        void SetReverser(int reverser);
        void SetPower(int powerNotch);
        void SetBrake(int brakeNotch);
        void KeyDown(VirtualKeys key);
        void KeyUp(VirtualKeys key);
        void HornBlow(HornTypes type);
        void DoorChange(DoorStates oldState, DoorStates newState);
        void SetSignal(SignalData[] signal);
        void SetBeacon(BeaconData beacon);
        void PerformAI(AIData data);
    }
}
