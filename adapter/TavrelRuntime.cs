// TavrelRuntime.cs — the managed train plug-in the open-source simulator loads on every
// system: it loads the native Tavrel of the platform from the plug-in's folder and
// forwards each runtime call to it, turning the classic sound array into the host's
// sound handles and the classic records into the host's types.

using System;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using OpenBveApi.Runtime;

[assembly: AssemblyTitle("TavrelAdapter")]
[assembly: AssemblyDescription("Runs the native Tavrel plug-in in the open-source simulator")]
[assembly: AssemblyVersion("1.0.0.0")]
[assembly: InternalsVisibleTo("AdapterTests")]
[assembly: InternalsVisibleTo("AdapterBench")]

namespace Tavrel.Adapter {

    /// <summary>The simulator's runtime interface, forwarded to the native library.</summary>
    public sealed class TavrelRuntime : IRuntime {
        internal const int ArraySize = 256;
        internal const int SoundStop = -10000;   // silence
        internal const int SoundOnce = 1;        // play once from the start
        internal const int SoundContinue = 2;    // a played-once sound goes on
        internal const double ClockPeriodMs = 2073600000.0;   // the classic clock wraps after 24 days

        // A native library file loaded twice in one process is one library with one state
        // (its globals, whichever instance calls): one adapter instance holds a file at a
        // time, from Load to Unload. The claim is kept where every copy of the adapter
        // (each train folder's is an assembly of its own) sees it: the application domain.
        const string HolderKeyPrefix = "Tavrel.Adapter.holds ";
        string heldKey;

        // state, for the plug-in's life (Load to Unload)
        NativePlugin native;
        PlaySoundDelegate playSound;
        readonly int[] panel = new int[ArraySize];
        readonly int[] sound = new int[ArraySize];
        GCHandle panelPin, soundPin, actedPin;
        IntPtr panelAddress, soundAddress, actedAddress;
        readonly SoundHandle[] handles = new SoundHandle[ArraySize];
        readonly bool[] looped = new bool[ArraySize];
        readonly bool[] missing = new bool[ArraySize];    // the train has no sound of this index
        readonly int[] acted = new int[ArraySize];        // the sound value last acted on
        int lastAspect;
        bool aspectSent;

        /// <summary>Sound entries that took a value no command means (left alone), since Load.</summary>
        public int InvalidSoundCommands { get; private set; }

        /// <summary>Why the last call failed inside the adapter, for a host that looks; null when none did.</summary>
        public string LastError { get; private set; }

        // ---- entry points, in the order the simulator reaches them ----

        public bool Load(LoadProperties properties) {
            if (properties == null) return false;
            try {
                Release();   // a second Load starts afresh
                HostSystem system = HostProcess.System();
                string name = LibraryChoice.FileName(system);
                if (name == null) {
                    Release();
                    properties.FailureReason = "Tavrel has no native library for this operating system";
                    return false;
                }
                string folder = properties.PluginFolder ?? "";
                string path = Path.GetFullPath(Path.Combine(folder, name));
                if (!Claim(path, system)) {
                    properties.FailureReason = "another Tavrel adapter in this process holds the native library " + path +
                                               ", whose state the two would share: unload that train first";
                    return false;
                }
                string failure;
                native = NativePlugin.Open(path, system, HostProcess.Machine(), out failure);
                if (native == null) {
                    Release();
                    properties.FailureReason = failure;
                    return false;
                }
                playSound = properties.PlaySound;
                for (int i = 0; i < ArraySize; ++i) {
                    panel[i] = 0;
                    sound[i] = SoundStop;
                    acted[i] = SoundStop;
                }
                // Fixed addresses for the plug-in's life: the library writes them between frames.
                panelPin = GCHandle.Alloc(panel, GCHandleType.Pinned);
                soundPin = GCHandle.Alloc(sound, GCHandleType.Pinned);
                actedPin = GCHandle.Alloc(acted, GCHandleType.Pinned);
                panelAddress = panelPin.AddrOfPinnedObject();
                soundAddress = soundPin.AddrOfPinnedObject();
                actedAddress = actedPin.AddrOfPinnedObject();
                native.Load();
                properties.Panel = panel;
                properties.AISupport = AISupport.None;
                return true;
            } catch (Exception e) {
                Release();
                properties.FailureReason = "Tavrel could not be loaded: " + e.Message;
                return false;
            }
        }

        public void SetVehicleSpecs(VehicleSpecs specs) {
            if (native == null || specs == null) return;
            try {
                var vehicle = new AtsVehicleSpec {
                    BrakeNotches = specs.BrakeNotches, PowerNotches = specs.PowerNotches,
                    AtsNotch = specs.AtsNotch, B67Notch = specs.B67Notch, Cars = specs.Cars };
                native.SetVehicleSpec(vehicle);
            } catch (Exception e) { Note(e); }
        }

        public void Initialize(InitializationModes mode) {
            if (native == null) return;
            try {
                native.Initialize(StartNumber(mode));
            } catch (Exception e) { Note(e); }
        }

        public void Elapse(ElapseData data) {
            if (native == null || data == null) return;
            try {
                AtsVehicleState state = State(data);
                AtsHandles h = native.Elapse(state, panelAddress, soundAddress);
                Handles host = data.Handles;
                if (host != null) {
                    host.Reverser = h.Reverser;
                    host.PowerNotch = h.Power;
                    host.BrakeNotch = h.Brake;
                    if (h.ConstantSpeed == 1) host.ConstSpeed = true;
                    else if (h.ConstantSpeed == 2) host.ConstSpeed = false;
                }
                PlaySounds();
            } catch (Exception e) { Note(e); }
        }

        public void SetReverser(int reverser) {
            if (native == null) return;
            try { native.SetReverser(reverser); } catch (Exception e) { Note(e); }
        }

        public void SetPower(int powerNotch) {
            if (native == null) return;
            try { native.SetPower(powerNotch); } catch (Exception e) { Note(e); }
        }

        public void SetBrake(int brakeNotch) {
            if (native == null) return;
            try { native.SetBrake(brakeNotch); } catch (Exception e) { Note(e); }
        }

        public void KeyDown(VirtualKeys key) {
            if (native == null) return;
            try { native.KeyDown((int)key); } catch (Exception e) { Note(e); }
        }

        public void KeyUp(VirtualKeys key) {
            if (native == null) return;
            try { native.KeyUp((int)key); } catch (Exception e) { Note(e); }
        }

        public void HornBlow(HornTypes type) {
            if (native == null) return;
            try {
                int n = HornNumber(type);
                if (n >= 0) native.HornBlow(n);
            } catch (Exception e) { Note(e); }
        }

        public void DoorChange(DoorStates oldState, DoorStates newState) {
            if (native == null) return;
            try {
                int change = DoorCall(oldState, newState);
                if (change > 0) native.DoorOpen();
                else if (change < 0) native.DoorClose();
            } catch (Exception e) { Note(e); }
        }

        public void SetSignal(SignalData[] signal) {
            if (native == null || signal == null || signal.Length == 0 || signal[0] == null) return;
            try {
                int aspect = signal[0].Aspect;
                if (aspectSent && aspect == lastAspect) return;
                aspectSent = true;
                lastAspect = aspect;
                native.SetSignal(aspect);
            } catch (Exception e) { Note(e); }
        }

        public void SetBeacon(BeaconData beacon) {
            if (native == null || beacon == null) return;
            try {
                var b = new AtsBeaconData { Type = beacon.Type, Optional = beacon.Optional };
                if (beacon.Signal != null) {
                    b.Signal = beacon.Signal.Aspect;
                    b.Distance = (float)beacon.Signal.Distance;
                }
                native.SetBeaconData(b);
            } catch (Exception e) { Note(e); }
        }

        /// <summary>Tavrel does not drive the train for the computer driver.</summary>
        public void PerformAI(AIData data) { }

        /// <summary>
        /// Frees the native library without calling its Dispose, as the simulator's own loader
        /// does for classic plug-ins (Dispose shows a system-modal box on Windows).
        /// </summary>
        public void Unload() {
            try { Release(); } catch (Exception e) { Note(e); }
        }

        // ---- the mappings, each short and tested on its own ----

        /// <summary>The classic start number the library reads: 0 service brake, 1 emergency brake.</summary>
        internal static int StartNumber(InitializationModes mode) {
            return mode == InitializationModes.OnService ? 0 : 1;
        }

        /// <summary>The classic horn number (0, 1, 2), or -1 for a horn the simulator does not have.</summary>
        internal static int HornNumber(HornTypes type) {
            switch (type) {
            case HornTypes.Primary: return 0;
            case HornTypes.Secondary: return 1;
            case HornTypes.Music: return 2;
            }
            return -1;
        }

        /// <summary>1 when doors open (none to some), -1 when they all close (some to none), else 0.</summary>
        internal static int DoorCall(DoorStates oldState, DoorStates newState) {
            bool wasOpen = (oldState & DoorStates.Both) != 0, isOpen = (newState & DoorStates.Both) != 0;
            return !wasOpen && isOpen ? 1 : wasOpen && !isOpen ? -1 : 0;
        }

        /// <summary>The classic clock: whole milliseconds modulo 24 days; 0 for a time that is not a number.</summary>
        internal static int ClassicTime(double milliseconds) {
            if (double.IsNaN(milliseconds) || double.IsInfinity(milliseconds)) return 0;
            double t = milliseconds - ClockPeriodMs * Math.Floor(milliseconds / ClockPeriodMs);
            t = Math.Floor(t);
            if (t < 0 || t >= ClockPeriodMs) return 0;
            return (int)t;
        }

        static AtsVehicleState State(ElapseData data) {
            var s = new AtsVehicleState();
            VehicleState v = data.Vehicle;
            if (v != null) {
                s.Location = v.Location;
                s.Speed = v.Speed != null ? (float)v.Speed.KilometersPerHour : 0f;
                // in pascals as they are, as the simulator's classic loader passes them
                s.BcPressure = (float)v.BcPressure;
                s.MrPressure = (float)v.MrPressure;
                s.ErPressure = (float)v.ErPressure;
                s.BpPressure = (float)v.BpPressure;
                s.SapPressure = (float)v.SapPressure;
            }
            s.Time = data.TotalTime != null ? ClassicTime(data.TotalTime.Milliseconds) : 0;
            return s;
        }

        // The classic sound array into the host's handles, index by index; an entry is
        // acted on only when it changed since it was last acted on.
        void PlaySounds() {
            for (int i = FirstChanged(0); i < ArraySize; i = FirstChanged(i + 1)) {
                int v = sound[i];
                if (v == SoundStop) {
                    StopSound(i);
                } else if (v > SoundStop && v <= 0) {
                    double volume = (v - SoundStop) / (double)-SoundStop;
                    SoundHandle h = handles[i];
                    if (h != null && looped[i] && !h.Stopped) h.Volume = volume;
                    else Start(i, volume, true);
                } else if (v == SoundOnce) {
                    Start(i, 1.0, false);
                    sound[i] = SoundContinue;
                    v = SoundContinue;
                } else if (v != SoundContinue) {
                    ++InvalidSoundCommands;
                }
                acted[i] = v;
            }
        }

        // The first entry from `from` on whose value differs from the one last acted on
        // (ArraySize when none). Most frames change no sound, so the scan compares the
        // two pinned arrays 32 bytes at a time.
        unsafe int FirstChanged(int from) {
            int* s = (int*)soundAddress, a = (int*)actedAddress;
            int i = from;
            for (; (i & 7) != 0 && i < ArraySize; ++i)
                if (s[i] != a[i]) return i;
            for (; i < ArraySize; i += 8) {
                long* ls = (long*)(s + i), la = (long*)(a + i);
                if (((ls[0] ^ la[0]) | (ls[1] ^ la[1]) | (ls[2] ^ la[2]) | (ls[3] ^ la[3])) == 0) continue;
                for (int k = i; k < i + 8; ++k)
                    if (s[k] != a[k]) return k;
            }
            return ArraySize;
        }

        void Start(int i, double volume, bool loop) {
            // A once-sound still playing is left to finish when a loop takes its index,
            // as the classic loader leaves it: the simulator's handles of one index share
            // the playing source, and stopping the old one would silence the loop too.
            SoundHandle old = handles[i];
            if (loop && old != null && !looped[i] && !old.Stopped) handles[i] = null;
            else StopSound(i);
            if (playSound == null || missing[i]) return;
            SoundHandle h = playSound(i, volume, 1.0, loop);
            if (h == null) {
                missing[i] = true;
                return;
            }
            handles[i] = h;
            looped[i] = loop;
        }

        void StopSound(int i) {
            SoundHandle h = handles[i];
            if (h == null) return;
            h.Stop();
            handles[i] = null;
        }

        void Release() {
            if (native != null) native.Close();
            native = null;
            playSound = null;
            if (panelPin.IsAllocated) panelPin.Free();
            if (soundPin.IsAllocated) soundPin.Free();
            if (actedPin.IsAllocated) actedPin.Free();
            panelAddress = soundAddress = actedAddress = IntPtr.Zero;
            for (int i = 0; i < ArraySize; ++i) handles[i] = null;
            if (heldKey != null) {
                AppDomain domain = AppDomain.CurrentDomain;
                lock (domain) {
                    if (domain.GetData(heldKey) == this) domain.SetData(heldKey, null);
                }
                heldKey = null;
            }
        }

        // Claims the library file for this instance; false while another instance holds it.
        bool Claim(string path, HostSystem system) {
            bool windows = system == HostSystem.Windows32 || system == HostSystem.Windows64;
            string key = HolderKeyPrefix + (windows ? path.ToUpperInvariant() : path);
            AppDomain domain = AppDomain.CurrentDomain;
            lock (domain) {
                object holder = domain.GetData(key);
                if (holder != null && holder != this) return false;
                domain.SetData(key, this);
            }
            heldKey = key;
            return true;
        }

        void Note(Exception e) { LastError = e.GetType().Name + ": " + e.Message; }
    }
}
