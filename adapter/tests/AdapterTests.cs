// AdapterTests.cs — the adapter under Mono, loaded as the simulator loads it, in
// tables of cases: every record field and unit on the way in and out (against the
// recording stand-in plug-in), the sound commands, the arrays staying put, the door,
// signal, horn, key and start-mode mappings, each load failure with its reason, and
// the choice of library file for every system. `replay` drives the real library
// through the adapter from the calls `tavrel drive --calls` wrote, for the differential.
//   mono AdapterTests.exe GROUP --adapter TavrelAdapter.dll --native Tavrel.lnx --recorder ... 
//   mono AdapterTests.exe replay ADAPTER NATIVE CONFIG CALLS FRAMES

using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using OpenBveApi.Runtime;
using Tavrel.Adapter;

namespace Tavrel.AdapterTesting {

    static class Program {
        static readonly Dictionary<string, string> args = new Dictionary<string, string>();
        static int failures, passed;
        static string currentCase;

        static int Main(string[] argv) {
            if (argv.Length >= 1 && argv[0] == "replay") return Replay.Run(argv);
            if (argv.Length < 1) {
                Console.Error.WriteLine("usage: AdapterTests.exe GROUP --adapter FILE --native FILE --recorder FILE ...");
                return 2;
            }
            for (int i = 1; i + 1 < argv.Length; i += 2) args[argv[i].TrimStart('-')] = argv[i + 1];
            var groups = new Dictionary<string, Action> {
                { "records", Records.Run }, { "sounds", Sounds.Run }, { "arrays", Arrays.Run },
                { "mappings", Mappings.Run }, { "loading", Loading.Run }, { "choice", Choice.Run }, { "facts", Facts.Run }, { "unload", UnloadMemory.Run }, { "train", PackagedTrain.Run } };
            Action group;
            if (!groups.TryGetValue(argv[0], out group)) {
                Console.Error.WriteLine("no test group " + argv[0]);
                return 2;
            }
            try {
                group();
            } catch (Exception e) {
                Fail("threw " + e);
            }
            Console.WriteLine("{0}: {1} checks passed, {2} failed", argv[0], passed, failures);
            return failures == 0 ? 0 : 1;
        }

        public static string Arg(string name) {
            string v;
            return args.TryGetValue(name, out v) ? v : null;
        }

        public static void Case(string name) {
            currentCase = name;
        }

        public static void Fail(string what) {
            ++failures;
            Console.WriteLine("FAILED [" + currentCase + "] " + what);
        }

        public static void Equal<T>(T expected, T seen, string what) {
            if (EqualityComparer<T>.Default.Equals(expected, seen)) ++passed;
            else Fail(what + ": expected <" + expected + ">, got <" + seen + ">");
        }

        public static void True(bool condition, string what) {
            if (condition) ++passed;
            else Fail(what);
        }

        public static void Contains(string text, string part, string what) {
            if (text != null && text.Contains(part)) ++passed;
            else Fail(what + ": <" + text + "> does not hold <" + part + ">");
        }
    }

    /// <summary>The recording stand-in plug-in as the adapter loaded it, reached by the same path.</summary>
    sealed class Recorder {
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate int TakeCall(byte[] buf, int capacity);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void AnswerCall(int brake, int power, int reverser, int constantSpeed);
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)] delegate void WriteCall(int sound, int index, int value);

        readonly string path;
        public Recorder(string path) { this.path = path; }

        T Get<T>(string name) where T : class {
            string error;
            IntPtr h = Posix.OpenMode(path, Posix.RTLD_NOW | Posix.RTLD_NOLOAD, out error);
            if (h == IntPtr.Zero) throw new InvalidOperationException("the recorder is not loaded: " + error);
            IntPtr f = Posix.Symbol(h, name);
            Posix.Close(h);
            return Marshal.GetDelegateForFunctionPointer(f, typeof(T)) as T;
        }

        public bool Loaded() {
            string error;
            IntPtr h = Posix.OpenMode(path, Posix.RTLD_NOW | Posix.RTLD_NOLOAD, out error);
            if (h != IntPtr.Zero) Posix.Close(h);
            return h != IntPtr.Zero;
        }

        /// <summary>Every call since the last take, one per line.</summary>
        public string[] Take() {
            var buf = new byte[1 << 20];
            int n = Get<TakeCall>("RecorderTake")(buf, buf.Length);
            string text = Encoding.ASCII.GetString(buf, 0, Math.Min(n, buf.Length - 1));
            return text.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }

        public string TakeText() { return string.Join(" | ", Take()); }

        public void Answer(int brake, int power, int reverser, int constantSpeed) {
            Get<AnswerCall>("RecorderAnswer")(brake, power, reverser, constantSpeed);
        }

        public void WriteNextFrame(bool sound, int index, int value) { Get<WriteCall>("RecorderWriteNextFrame")(sound ? 1 : 0, index, value); }
        public void WriteNow(bool sound, int index, int value) { Get<WriteCall>("RecorderWriteNow")(sound ? 1 : 0, index, value); }
    }

    /// <summary>The adapter in a fresh train folder with a library beside it under the Linux name.</summary>
    sealed class Rig : IDisposable {
        public readonly TrainFolder Folder = new TrainFolder();
        public readonly SimulatorHost Host = new SimulatorHost();
        public Recorder Recorder;
        public bool Loaded;

        public Rig(string library = null, bool start = true, Func<int, bool> sounds = null, bool noPlaySound = false,
                   bool sharedSources = false) {
            Folder.Put(Program.Arg("adapter"), "TavrelAdapter.dll");
            string native = library ?? Program.Arg("recorder");
            Folder.Put(native, LibraryChoice.LinuxFile);
            Recorder = new Recorder(Folder.File(LibraryChoice.LinuxFile));
            Host.TrainHasSound = sounds;
            Host.NoPlaySound = noPlaySound;
            Host.SharedSources = sharedSources;
            if (start) Load();
        }

        public void Load() { Loaded = Host.Start(Folder.File("TavrelAdapter.dll"), Folder.Path, Folder.Path); }

        public IRuntime Plugin { get { return Host.Plugin; } }

        /// <summary>The simulator's start: specs, Initialize, the handles; the log is then taken.</summary>
        public void Begin(InitializationModes mode = InitializationModes.OnService) {
            Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
            Plugin.Initialize(mode);
            Plugin.SetPower(0);
            Plugin.SetBrake(8);
            Plugin.SetReverser(0);
            Recorder.Take();
        }

        /// <summary>One frame; the host's sound commands of it.</summary>
        public string Frame(double seconds = 1.0) {
            var data = new ElapseData(new VehicleState(0, new Speed(0), 0, 0, 0, 0, 0), new Handles(0, 0, 0, false),
                                      new Time(seconds), new Time(0.02));
            Plugin.Elapse(data);
            Host.AfterElapse();
            return Host.TakeCommands();
        }

        public void Dispose() {
            if (Loaded) Plugin.Unload();
            Folder.Dispose();
        }
    }

    // ---- every record field and unit, in and out ----

    static class Records {
        public static void Run() {
            LoadAndStartOrder();
            StateIn();
            HandlesOut();
            BeaconIn();
            UnloadWithoutDispose();
        }

        static void LoadAndStartOrder() {
            Program.Case("load and start, in the simulator's order");
            using (var rig = new Rig()) {
                Program.True(rig.Loaded, "Load returns true: " + rig.Host.Properties.FailureReason);
                Program.Equal(null, rig.Host.Properties.FailureReason, "no failure reason");
                Program.Equal("GetPluginVersion | Load", rig.Recorder.TakeText(), "the library's calls at Load");
                rig.Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 2, 3, 4));
                rig.Plugin.Initialize(InitializationModes.OnService);
                rig.Plugin.SetPower(3);
                rig.Plugin.SetBrake(4);
                rig.Plugin.SetReverser(-1);
                Program.Equal("SetVehicleSpec brake=8 power=5 ats=2 b67=3 cars=4 | Initialize 0 | SetPower 3 | SetBrake 4 | SetReverser -1",
                              rig.Recorder.TakeText(), "vehicle, start and handles as they come");
            }
        }

        struct StateCase {
            public string Name;
            public double Location, SpeedMps, Seconds, Bc, Mr, Er, Bp, Sap;
            public string Expect;   // the recorder's fields, as it prints them
        }

        static string F(float v) {
            return v.ToString("G9", CultureInfo.InvariantCulture).Replace("E+", "e+").Replace("E-", "e-") + "/" +
                   BitConverter.ToUInt32(BitConverter.GetBytes(v), 0).ToString("x8");
        }

        static void StateIn() {
            var cases = new[] {
                new StateCase { Name = "location in metres, speed from m/s to km/h, time in ms", Location = 1234.5, SpeedMps = 10, Seconds = 1.5,
                                Expect = "location=1234.5/40934a0000000000 speed=" + F(36f) + " time=1500" },
                new StateCase { Name = "running backwards", Location = -5.25, SpeedMps = -2.5, Seconds = 0,
                                Expect = "location=-5.25/c015000000000000 speed=" + F(-9f) + " time=0" },
                new StateCase { Name = "the clock wraps after 24 days", Location = 0, Seconds = 2073600.0 + 1.25,
                                Expect = "speed=" + F(0f) + " time=1250" },
                new StateCase { Name = "24 days exactly is 0", Seconds = 2073600.0, Expect = "time=0" },
                new StateCase { Name = "whole milliseconds, rounded down", Seconds = 0.0009, Expect = "time=0" },
                new StateCase { Name = "before midnight of the first day", Seconds = -0.001, Expect = "time=2073599999" },
                new StateCase { Name = "a time that is not a number", Seconds = double.NaN, Expect = "time=0" },
                new StateCase { Name = "an endless time", Seconds = double.PositiveInfinity, Expect = "time=0" },
                new StateCase { Name = "pressures in pascals as they are, as the classic loader passes them",
                                Bc = 450000, Mr = 800000, Er = 490000, Bp = 500000.5, Sap = 790000,
                                Expect = "bc=" + F(450000f) + " mr=" + F(800000f) + " er=" + F(490000f) + " bp=" + F(500000.5f) +
                                         " sap=" + F(790000f) + " current=" + F(0f) },
            };
            foreach (StateCase c in cases) {
                Program.Case(c.Name);
                using (var rig = new Rig()) {
                    rig.Begin();
                    var data = new ElapseData(new VehicleState(c.Location, new Speed(c.SpeedMps), c.Bc, c.Mr, c.Er, c.Bp, c.Sap),
                                              new Handles(0, 0, 0, false), new Time(c.Seconds), new Time(0.02));
                    rig.Plugin.Elapse(data);
                    string line = rig.Recorder.TakeText();
                    Program.Contains(line, " " + c.Expect, "Elapse's record");
                }
            }
        }

        struct HandlesCase {
            public string Name;
            public int Brake, Power, Reverser, ConstantSpeed;
            public bool ConstSpeedBefore, ConstSpeedAfter;
        }

        static void HandlesOut() {
            var cases = new[] {
                new HandlesCase { Name = "the returned handles into Handles", Brake = 9, Power = 0, Reverser = 1, ConstantSpeed = 0 },
                new HandlesCase { Name = "backward with power", Brake = 0, Power = 4, Reverser = -1, ConstantSpeed = 0,
                                  ConstSpeedBefore = true, ConstSpeedAfter = true },
                new HandlesCase { Name = "constant speed 1 switches it on", ConstantSpeed = 1, ConstSpeedAfter = true },
                new HandlesCase { Name = "constant speed 2 switches it off", ConstantSpeed = 2, ConstSpeedBefore = true },
                new HandlesCase { Name = "constant speed 0 leaves it off", ConstantSpeed = 0 },
                new HandlesCase { Name = "constant speed 3 leaves it as it was", ConstantSpeed = 3, ConstSpeedBefore = true, ConstSpeedAfter = true },
            };
            foreach (HandlesCase c in cases) {
                Program.Case(c.Name);
                using (var rig = new Rig()) {
                    rig.Begin();
                    rig.Recorder.Answer(c.Brake, c.Power, c.Reverser, c.ConstantSpeed);
                    var handles = new Handles(0, 2, 3, c.ConstSpeedBefore);
                    rig.Plugin.Elapse(new ElapseData(new VehicleState(0, new Speed(0), 0, 0, 0, 0, 0), handles, new Time(1), new Time(0.02)));
                    Program.Equal(c.Brake, handles.BrakeNotch, "BrakeNotch");
                    Program.Equal(c.Power, handles.PowerNotch, "PowerNotch");
                    Program.Equal(c.Reverser, handles.Reverser, "Reverser");
                    Program.Equal(c.ConstSpeedAfter, handles.ConstSpeed, "ConstSpeed");
                }
            }
        }

        static void BeaconIn() {
            var cases = new[] {
                Tuple.Create("type, the signal's aspect and distance, optional", new BeaconData(44000, 7, new SignalData(2, 150.5)),
                             "SetBeaconData type=44000 signal=2 distance=" + F(150.5f) + " optional=7"),
                Tuple.Create("negative optional and a far signal", new BeaconData(23, -1, new SignalData(0, 1e6)),
                             "SetBeaconData type=23 signal=0 distance=" + F(1e6f) + " optional=-1"),
                Tuple.Create("a beacon without a signal", new BeaconData(21, 50, null),
                             "SetBeaconData type=21 signal=0 distance=" + F(0f) + " optional=50"),
            };
            foreach (var c in cases) {
                Program.Case(c.Item1);
                using (var rig = new Rig()) {
                    rig.Begin();
                    rig.Plugin.SetBeacon(c.Item2);
                    Program.Equal(c.Item3, rig.Recorder.TakeText(), "the beacon record");
                }
            }
        }

        static void UnloadWithoutDispose() {
            Program.Case("Unload frees the library without Dispose");
            using (var rig = new Rig()) {
                rig.Begin();
                rig.Frame();
                rig.Recorder.Take();
                Program.True(rig.Recorder.Loaded(), "the library is loaded before Unload");
                rig.Plugin.Unload();
                rig.Loaded = false;
                Program.True(!rig.Recorder.Loaded(), "the library is freed by Unload");
                // The log went with the library; a fresh load shows nothing of a Dispose either.
                rig.Frame();
                rig.Plugin.KeyDown(VirtualKeys.S);
                Program.True(true, "calls after Unload do nothing and do not throw");
            }
        }
    }

    // ---- the sound commands ----

    static class Sounds {
        const int Index = 5;

        struct SoundCase {
            public string Name;
            public int[] Values;         // what the library writes into sound[5] in frames 1, 2, ...; null: nothing
            public string[] Commands;    // the host's sound commands after each frame
            public string[] Array;       // sound[5] as the next frame finds it ("" for -10000)
            public int Invalid;
            public Func<int, bool> Sounds;
            public bool Shared;          // the host's handles of one index share a source
        }

        static string S(int v) { return "s" + Index + "=" + v; }

        public static void Run() {
            const int N = int.MinValue;   // nothing written in that frame
            var cases = new[] {
                new SoundCase { Name = "-10000 stops a looped sound", Values = new[] { 0, -10000 },
                                Commands = new[] { "loop5@10000", "stop5" }, Array = new[] { S(0), "" } },
                new SoundCase { Name = "0 loops at volume 1.0, started once", Values = new[] { 0, N, N },
                                Commands = new[] { "loop5@10000", "", "" }, Array = new[] { S(0), S(0), S(0) } },
                new SoundCase { Name = "-5000 loops at volume 0.5", Values = new[] { -5000 },
                                Commands = new[] { "loop5@5000" }, Array = new[] { S(-5000) } },
                new SoundCase { Name = "a new volume changes the playing loop without a replay", Values = new[] { -5000, -2500, -2500, 0 },
                                Commands = new[] { "loop5@5000", "volume5@7500", "", "volume5@10000" },
                                Array = new[] { S(-5000), S(-2500), S(-2500), S(0) } },
                new SoundCase { Name = "-9999 is the quietest loop", Values = new[] { -9999 }, Commands = new[] { "loop5@1" }, Array = new[] { S(-9999) } },
                new SoundCase { Name = "1 plays once and the adapter writes 2 back", Values = new[] { 1, N },
                                Commands = new[] { "once5@10000", "" }, Array = new[] { S(2), S(2) } },
                new SoundCase { Name = "1 again plays it again from the start", Values = new[] { 1, 1 },
                                Commands = new[] { "once5@10000", "stop5 once5@10000" }, Array = new[] { S(2), S(2) } },
                new SoundCase { Name = "once after a loop stops the loop", Values = new[] { 0, 1 },
                                Commands = new[] { "loop5@10000", "stop5 once5@10000" }, Array = new[] { S(0), S(2) } },
                new SoundCase { Name = "a loop after a once-sound starts a loop and lets the once-sound finish", Values = new[] { 1, -3000 },
                                Commands = new[] { "once5@10000", "loop5@7000" }, Array = new[] { S(2), S(-3000) } },
                new SoundCase { Name = "a loop after a playing once-sound plays, with handles that share a source", Values = new[] { 1, -3000, N, -10000 },
                                Commands = new[] { "once5@10000", "loop5@7000", "", "stop5 stop5" },
                                Array = new[] { S(2), S(-3000), S(-3000), "" }, Shared = true },
                new SoundCase { Name = "a loop after a loop's stop starts, with handles that share a source", Values = new[] { 0, -10000, -5000 },
                                Commands = new[] { "loop5@10000", "stop5", "loop5@5000" },
                                Array = new[] { S(0), "", S(-5000) }, Shared = true },
                new SoundCase { Name = "2 continues: a playing loop goes on", Values = new[] { 0, 2 },
                                Commands = new[] { "loop5@10000", "" }, Array = new[] { S(0), S(2) } },
                new SoundCase { Name = "an invalid value is left alone and counted", Values = new[] { 7, N, 3 },
                                Commands = new[] { "", "", "" }, Array = new[] { S(7), S(7), S(3) }, Invalid = 2 },
                new SoundCase { Name = "an invalid value leaves a playing loop alone", Values = new[] { -2000, -10001 },
                                Commands = new[] { "loop5@8000", "" }, Array = new[] { S(-2000), S(-10001) }, Invalid = 1 },
                new SoundCase { Name = "a sound the train lacks is skipped", Values = new[] { 0, -5000, 1 },
                                Commands = new[] { "", "", "" }, Array = new[] { S(0), S(-5000), S(2) }, Sounds = i => i != Index },
            };
            foreach (SoundCase c in cases) {
                Program.Case(c.Name);
                using (var rig = new Rig(sounds: c.Sounds, sharedSources: c.Shared)) {
                    rig.Begin();
                    for (int f = 0; f < c.Values.Length; ++f) {
                        if (c.Values[f] != N) rig.Recorder.WriteNextFrame(true, Index, c.Values[f]);
                        Program.Equal(c.Commands[f], rig.Frame(1 + f * 0.02), "commands after frame " + (f + 1));
                        rig.Recorder.Take();
                        rig.Frame(2 + f * 0.02);
                        string next = rig.Recorder.TakeText();
                        string entries = next.Substring(next.IndexOf(" sound=") + 1);
                        entries = entries.Contains(" ") ? entries.Substring(entries.IndexOf(' ') + 1) : "";
                        Program.Equal(c.Array[f], entries, "the sound array as the frame after " + (f + 1) + " finds it");
                        // That look-ahead frame is a frame too: it must not have commanded anything.
                        Program.Equal("", rig.Host.TakeCommands(), "nothing commanded in the unchanged frame after " + (f + 1));
                    }
                    Program.Equal(c.Invalid, rig.Host.InvalidSoundCommands(), "invalid values counted");
                    if (c.Sounds != null) Program.Equal(1, rig.Host.PlaySoundCalls, "the missing sound is asked for once");
                }
            }

            Program.Case("a train without PlaySound still gets 2 written back");
            using (var rig = new Rig(noPlaySound: true)) {
                rig.Begin();
                rig.Recorder.WriteNextFrame(true, Index, 1);
                Program.Equal("", rig.Frame(1), "nothing played");
                rig.Recorder.Take();
                rig.Frame(1.02);
                Program.Contains(rig.Recorder.TakeText(), S(2), "2 written back");
            }

            Program.Case("a sound written between frames is played after the next frame");
            using (var rig = new Rig()) {
                rig.Begin();
                rig.Frame(1);
                rig.Recorder.WriteNow(true, 9, -5000);
                Program.Equal("loop9@5000", rig.Frame(1.02), "the loop started by the next frame");
            }

            Program.Case("several sounds in one frame, by index");
            using (var rig = new Rig()) {
                rig.Begin();
                rig.Recorder.WriteNextFrame(true, 200, 1);
                rig.Recorder.WriteNextFrame(true, 3, 0);
                rig.Recorder.WriteNextFrame(true, 255, -1000);
                Program.Equal("loop3@10000 once200@10000 loop255@9000", rig.Frame(1), "three sounds");
            }
        }
    }

    // ---- the arrays stay put ----

    static class Arrays {
        static long Address(string line, string field) {
            int at = line.IndexOf(" " + field + "=");
            string rest = line.Substring(at + field.Length + 2);
            int end = rest.IndexOf(' ');
            string hex = (end < 0 ? rest : rest.Substring(0, end)).Replace("0x", "");
            return long.Parse(hex, NumberStyles.HexNumber);
        }

        public static void Run() {
            Program.Case("the arrays stay at their addresses across collections, with allocations between frames");
            using (var rig = new Rig()) {
                rig.Begin();
                int[] panel = rig.Host.Properties.Panel;
                Program.True(panel != null && panel.Length == 256, "Panel is an int[256]");
                long panelAt = -1, soundAt = -1;
                var keep = new List<byte[]>();
                for (int f = 0; f < 30; ++f) {
                    rig.Frame(1 + f * 0.02);
                    string line = rig.Recorder.Take()[0];
                    long p = Address(line, "panel"), s = Address(line, "sound");
                    if (f == 0) {
                        panelAt = p;
                        soundAt = s;
                    }
                    Program.Equal(panelAt, p, "the panel address in frame " + f);
                    Program.Equal(soundAt, s, "the sound address in frame " + f);
                    for (int k = 0; k < 200; ++k) {
                        var junk = new byte[k * 97 + 10];
                        if (k % 7 == 0) keep.Add(junk);
                    }
                    if (keep.Count > 500) keep.RemoveRange(0, 250);
                    GC.Collect();
                    GC.WaitForPendingFinalizers();
                    GC.Collect();
                }
                GCHandle pin = GCHandle.Alloc(panel, GCHandleType.Pinned);
                long hostPanel = pin.AddrOfPinnedObject().ToInt64();
                pin.Free();
                Program.Equal(panelAt, hostPanel, "the library's panel is the host's Panel array");

                rig.Recorder.WriteNow(false, 12, 42);
                Program.Equal(42, panel[12], "a panel write between frames shows in Panel at once");
                rig.Recorder.WriteNextFrame(false, 13, -7);
                rig.Frame(3);
                Program.Equal(-7, panel[13], "a panel write in the frame shows in Panel after Elapse");
                Program.True(ReferenceEquals(panel, rig.Host.Properties.Panel), "Panel stays the same array");
            }
        }
    }

    // ---- doors, signals, horns, keys and start modes ----

    static class Mappings {
        public static void Run() {
            Doors();
            Signals();
            Horns();
            Keys();
            StartModes();
            NoComputerDriver();
        }

        static void Doors() {
            var N = DoorStates.None; var L = DoorStates.Left; var R = DoorStates.Right; var B = DoorStates.Both;
            var cases = new[] {
                Tuple.Create(N, L, "DoorOpen"), Tuple.Create(N, R, "DoorOpen"), Tuple.Create(N, B, "DoorOpen"),
                Tuple.Create(L, N, "DoorClose"), Tuple.Create(R, N, "DoorClose"), Tuple.Create(B, N, "DoorClose"),
                Tuple.Create(L, B, ""), Tuple.Create(B, R, ""), Tuple.Create(L, R, ""), Tuple.Create(N, N, ""), Tuple.Create(B, B, ""),
            };
            using (var rig = new Rig()) {
                rig.Begin();
                foreach (var c in cases) {
                    Program.Case("doors " + c.Item1 + " -> " + c.Item2);
                    rig.Plugin.DoorChange(c.Item1, c.Item2);
                    Program.Equal(c.Item3, rig.Recorder.TakeText(), "the door call");
                }
            }
        }

        static void Signals() {
            Program.Case("SetSignal with the first aspect, only when it changes");
            using (var rig = new Rig()) {
                rig.Begin();
                var steps = new[] {
                    Tuple.Create(new[] { new SignalData(3, 400), new SignalData(5, 900) }, "SetSignal 3"),
                    Tuple.Create(new[] { new SignalData(3, 380) }, ""),
                    Tuple.Create(new[] { new SignalData(1, 360), new SignalData(3, 900) }, "SetSignal 1"),
                    Tuple.Create(new SignalData[0], ""),
                    Tuple.Create((SignalData[])null, ""),
                    Tuple.Create(new[] { new SignalData(3, 100) }, "SetSignal 3"),
                };
                foreach (var s in steps) {
                    rig.Plugin.SetSignal(s.Item1);
                    Program.Equal(s.Item2, rig.Recorder.TakeText(), "after signals " + (s.Item1 == null ? "null" : s.Item1.Length.ToString()));
                }
            }
            Program.Case("the first signal is passed on whatever its aspect");
            using (var rig = new Rig()) {
                rig.Begin();
                rig.Plugin.SetSignal(new[] { new SignalData(0, 10) });
                Program.Equal("SetSignal 0", rig.Recorder.TakeText(), "aspect 0 first");
            }
        }

        static void Horns() {
            var cases = new[] {
                Tuple.Create(HornTypes.Primary, "HornBlow 0"), Tuple.Create(HornTypes.Secondary, "HornBlow 1"),
                Tuple.Create(HornTypes.Music, "HornBlow 2"), Tuple.Create((HornTypes)0, ""), Tuple.Create((HornTypes)4, ""),
            };
            using (var rig = new Rig()) {
                rig.Begin();
                foreach (var c in cases) {
                    Program.Case("horn " + c.Item1);
                    rig.Plugin.HornBlow(c.Item1);
                    Program.Equal(c.Item2, rig.Recorder.TakeText(), "the horn number");
                }
            }
        }

        static void Keys() {
            Program.Case("keys as they come, 0 to 38");
            using (var rig = new Rig()) {
                rig.Begin();
                for (int k = 0; k <= 38; ++k) {
                    rig.Plugin.KeyDown((VirtualKeys)k);
                    rig.Plugin.KeyUp((VirtualKeys)k);
                    Program.Equal("KeyDown " + k + " | KeyUp " + k, rig.Recorder.TakeText(), "key " + (VirtualKeys)k);
                }
            }
        }

        static void StartModes() {
            var cases = new[] {
                Tuple.Create(InitializationModes.OnService, "Initialize 0"),
                Tuple.Create(InitializationModes.OnEmergency, "Initialize 1"),
                Tuple.Create(InitializationModes.OffEmergency, "Initialize 1"),
                Tuple.Create((InitializationModes)7, "Initialize 1"),
            };
            using (var rig = new Rig()) {
                rig.Begin();
                foreach (var c in cases) {
                    Program.Case("start mode " + c.Item1);
                    rig.Plugin.Initialize(c.Item1);
                    Program.Equal(c.Item2, rig.Recorder.TakeText(), "the start number");
                }
            }
        }

        static void NoComputerDriver() {
            Program.Case("no computer driver: AISupport.None, PerformAI does nothing");
            using (var rig = new Rig()) {
                rig.Begin();
                Program.Equal(AISupport.None, rig.Host.Properties.AISupport, "AISupport");
                var h = new Handles(1, 2, 3, false);
                rig.Plugin.PerformAI(new AIData(h));
                Program.Equal("", rig.Recorder.TakeText(), "no library call");
                Program.True(h.Reverser == 1 && h.PowerNotch == 2 && h.BrakeNotch == 3, "the handles untouched");
            }
        }
    }

    // ---- every load failure with its reason ----

    static class Loading {
        static byte[] Patched(string source, Action<byte[]> patch) {
            byte[] b = File.ReadAllBytes(source);
            patch(b);
            return b;
        }

        // A small Windows DLL header: MZ, the PE header at 0x80, a machine and the DLL flag.
        public static byte[] PeHeader(int machine, bool dll) {
            var b = new byte[0x200];
            b[0] = (byte)'M'; b[1] = (byte)'Z';
            b[0x3C] = 0x80;
            b[0x80] = (byte)'P'; b[0x81] = (byte)'E';
            b[0x84] = (byte)(machine & 0xFF); b[0x85] = (byte)(machine >> 8);
            int ch = 0x0002 | (dll ? 0x2000 : 0);
            b[0x80 + 22] = (byte)(ch & 0xFF); b[0x80 + 23] = (byte)(ch >> 8);
            return b;
        }

        struct LoadCase {
            public string Name;
            public Action<TrainFolder> Lay;    // puts (or leaves out) Tavrel.lnx
            public string[] Reason;           // parts the failure reason holds
        }

        // A test that crashed left its train folder; the next run removes it, and only
        // it: a folder of a run still going, or one that names no process, stays.
        static void StaleFolders() {
            Program.Case("train folders of runs that ended are swept, others kept");
            string tmp = Path.Combine(Path.GetTempPath(), "tavrel-sweep-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(tmp);
            try {
                int ended;
                using (var p = System.Diagnostics.Process.Start(new System.Diagnostics.ProcessStartInfo("/bin/true") { UseShellExecute = false })) {
                    p.WaitForExit();
                    ended = p.Id;
                }
                using (var running = System.Diagnostics.Process.Start(new System.Diagnostics.ProcessStartInfo("/bin/sleep", "60") { UseShellExecute = false })) {
                    string gone = Path.Combine(tmp, "tavrel-adapter-" + ended + "-0");
                    string live = Path.Combine(tmp, "tavrel-adapter-" + running.Id + "-3");
                    string other = Path.Combine(tmp, "tavrel-adapter-differential-Ab12Cd");
                    foreach (string d in new[] { gone, live, other }) {
                        Directory.CreateDirectory(d);
                        File.WriteAllText(Path.Combine(d, "Tavrel.cfg"), "vigilance=1\n");
                    }
                    Program.Equal(1, TrainFolder.SweepStale(tmp), "folders removed");
                    Program.True(!Directory.Exists(gone), "the folder of the run that ended is gone");
                    Program.True(Directory.Exists(live), "the folder of the running process stays");
                    Program.True(Directory.Exists(other), "a folder that names no process stays");
                    running.Kill();
                    running.WaitForExit();
                    Program.Equal(1, TrainFolder.SweepStale(tmp), "folders removed once that run ended");
                    Program.True(!Directory.Exists(live), "then its folder goes too");
                }
                Program.Equal(1234, TrainFolder.CreatorOf("tavrel-adapter-1234-7"), "the process a folder names");
                Program.Equal(0, TrainFolder.CreatorOf("tavrel-adapter-x-7"), "a name without a process");
            } finally {
                Directory.Delete(tmp, true);
            }
        }

        public static void Run() {
            StaleFolders();
            string recorder = Program.Arg("recorder");
            string lnx = LibraryChoice.LinuxFile;
            var cases = new List<LoadCase> {
                new LoadCase { Name = "the library is missing", Lay = f => { },
                               Reason = new[] { lnx, "is missing", "on Linux" } },
                new LoadCase { Name = "only the Windows files lie there",
                               Lay = f => { File.WriteAllBytes(f.File("Tavrel.dll"), PeHeader(0x14C, true));
                                            File.WriteAllBytes(f.File("Tavrel.w64"), PeHeader(0x8664, true)); },
                               Reason = new[] { lnx, "is missing", "Tavrel.dll, Tavrel.w64", "other systems" } },
                new LoadCase { Name = "a folder in its place", Lay = f => Directory.CreateDirectory(f.File(lnx)),
                               Reason = new[] { lnx, "is a folder" } },
                new LoadCase { Name = "a text file", Lay = f => File.WriteAllText(f.File(lnx), "system=1\r\n"),
                               Reason = new[] { lnx, "is not a plug-in library" } },
                new LoadCase { Name = "an empty file", Lay = f => File.WriteAllBytes(f.File(lnx), new byte[0]),
                               Reason = new[] { lnx, "is not a plug-in library" } },
                new LoadCase { Name = "a cut-short ELF header",
                               Lay = f => File.WriteAllBytes(f.File(lnx), new byte[] { 0x7F, (byte)'E', (byte)'L', (byte)'F', 2, 1, 1, 0 }),
                               Reason = new[] { lnx, "cut short" } },
                new LoadCase { Name = "a 32-bit Linux library",
                               Lay = f => File.WriteAllBytes(f.File(lnx), Patched(recorder, b => { b[4] = 1; b[18] = 3; b[19] = 0; })),
                               Reason = new[] { lnx, "wrong architecture", "32-bit Linux library (x86)", "64-bit Linux library (x86-64)" } },
                new LoadCase { Name = "a Linux library for ARM64",
                               Lay = f => File.WriteAllBytes(f.File(lnx), Patched(recorder, b => { b[18] = 183; b[19] = 0; })),
                               Reason = new[] { lnx, "wrong architecture", "(ARM64)" } },
                new LoadCase { Name = "a Linux program, not a library",
                               Lay = f => File.WriteAllBytes(f.File(lnx), Patched(recorder, b => { b[16] = 2; b[17] = 0; })),
                               Reason = new[] { lnx, "not a shared library" } },
                new LoadCase { Name = "the 64-bit Windows DLL under the Linux name",
                               Lay = f => File.WriteAllBytes(f.File(lnx), PeHeader(0x8664, true)),
                               Reason = new[] { lnx, "wrong architecture", "64-bit Windows DLL (x86-64)" } },
                new LoadCase { Name = "an ELF header over broken contents",
                               Lay = f => { byte[] b = File.ReadAllBytes(recorder); var cut = new byte[200]; Array.Copy(b, cut, 200);
                                            File.WriteAllBytes(f.File(lnx), cut); },
                               Reason = new[] { lnx, "is cut short", "after 200 bytes" } },
                new LoadCase { Name = "the library's first 20,000 bytes (a copy broken off)",
                               Lay = f => { byte[] b = File.ReadAllBytes(Program.Arg("native")); var cut = new byte[20000];
                                            Array.Copy(b, cut, cut.Length); File.WriteAllBytes(f.File(lnx), cut); },
                               Reason = new[] { lnx, "is cut short", "after 20000 bytes" } },
                new LoadCase { Name = "a FIFO in its place (the load does not wait for a writer)",
                               Lay = f => Program.True(Fifo.Make(f.File(lnx)) == 0, "the FIFO is made"),
                               Reason = new[] { lnx, "is not a plug-in library", "a FIFO" } },
                new LoadCase { Name = "a link to /dev/zero in its place",
                               Lay = f => Program.True(Fifo.Link("/dev/zero", f.File(lnx)) == 0, "the link is made"),
                               Reason = new[] { lnx, "is not a plug-in library", "a character device" } },
                new LoadCase { Name = "a library without two of the exports", Lay = f => f.Put(Program.Arg("partial"), lnx),
                               Reason = new[] { lnx, "is not a Tavrel plug-in", "does not export DoorOpen, DoorClose, SetBeaconData" } },
                new LoadCase { Name = "an older interface version", Lay = f => f.Put(Program.Arg("old-version"), lnx),
                               Reason = new[] { lnx, "wrong version", "0x00010000", "0x00020000" } },
            };
            if (Program.Arg("win64") != null && File.Exists(Program.Arg("win64")))
                cases.Add(new LoadCase { Name = "the built 64-bit Windows DLL under the Linux name", Lay = f => f.Put(Program.Arg("win64"), lnx),
                                         Reason = new[] { lnx, "wrong architecture", "64-bit Windows DLL (x86-64)" } });
            foreach (LoadCase c in cases) {
                Program.Case(c.Name);
                using (var folder = new TrainFolder()) {
                    folder.Put(Program.Arg("adapter"), "TavrelAdapter.dll");
                    c.Lay(folder);
                    var host = new SimulatorHost();
                    bool loaded;
                    try {
                        loaded = host.Start(folder.File("TavrelAdapter.dll"), folder.Path, folder.Path);
                    } catch (Exception e) {
                        Program.Fail("Load threw " + e);
                        continue;
                    }
                    Program.True(!loaded, "Load returns false");
                    string reason = host.Properties.FailureReason;
                    Console.WriteLine(c.Name + ": " + reason);
                    Program.Contains(reason, folder.Path, "the reason names the folder");
                    foreach (string part in c.Reason) Program.Contains(reason, part, "the reason");
                    Program.True(host.Properties.Panel == null, "no Panel is given");
                    // A simulator that goes on calling must not be thrown at.
                    host.Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
                    host.Plugin.Initialize(InitializationModes.OnService);
                    host.Plugin.Elapse(new ElapseData(new VehicleState(0, new Speed(0), 0, 0, 0, 0, 0), new Handles(0, 0, 0, false),
                                                      new Time(1), new Time(0.02)));
                    host.Plugin.KeyDown(VirtualKeys.A1);
                    host.Plugin.Unload();
                }
            }

            Program.Case("a second adapter instance is refused while the first holds the library");
            using (var first = new Rig()) {
                Program.True(first.Loaded, "the first loads: " + first.Host.Properties.FailureReason);
                var second = new SimulatorHost();
                string adapter = first.Folder.File("TavrelAdapter.dll");
                Program.True(!second.Start(adapter, first.Folder.Path, first.Folder.Path), "the second Load returns false");
                Program.Contains(second.Properties.FailureReason, "another Tavrel adapter in this process holds the native library",
                                 "the reason");
                Program.Contains(second.Properties.FailureReason, first.Folder.File(LibraryChoice.LinuxFile), "the reason names the file");
                first.Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
                Program.Contains(first.Recorder.TakeText(), "SetVehicleSpec", "the first instance still drives the library");
                second.Plugin.Unload();   // the refused one lets go of nothing
                Program.True(first.Recorder.Loaded(), "the library stays loaded for the first");
                first.Plugin.Unload();
                first.Loaded = false;
                Program.True(second.Start(adapter, first.Folder.Path, first.Folder.Path),
                             "once the first is unloaded another loads: " + second.Properties.FailureReason);
                second.Plugin.Unload();
            }

            Program.Case("Load without properties");
            using (var folder = new TrainFolder()) {
                folder.Put(Program.Arg("adapter"), "TavrelAdapter.dll");
                var runtime = (IRuntime)Activator.CreateInstance(SimulatorHost.RuntimeType(
                    System.Reflection.Assembly.LoadFile(folder.File("TavrelAdapter.dll"))));
                Program.True(!runtime.Load(null), "false, without throwing");
            }

            Program.Case("the real Linux library loads, and reads the Tavrel.cfg beside it");
            using (var rig = new Rig(Program.Arg("native"), start: false)) {
                File.WriteAllText(rig.Folder.File("Tavrel.cfg"), "reverserindex=7\r\n");
                rig.Load();
                Program.True(rig.Loaded, "Load returns true: " + rig.Host.Properties.FailureReason);
                rig.Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
                rig.Plugin.Initialize(InitializationModes.OnService);
                rig.Plugin.SetReverser(-1);
                rig.Frame(1);
                Program.Equal(2, rig.Host.Properties.Panel[7], "the reverser readout configured in Tavrel.cfg");
            }
        }
    }

    // ---- Unload without Dispose leaves nothing of the library's behind ----

    static class UnloadMemory {
        [StructLayout(LayoutKind.Sequential)]
        struct HeapInfo {
            public UIntPtr Arena, OrdBlks, SmBlks, HBlks, HBlkHd, UsmBlks, FsmBlks, UordBlks, FordBlks, KeepCost;
        }
        [DllImport("libc.so.6")] static extern HeapInfo mallinfo2();

        // Bytes of the C heap in use in the process: small blocks and mapped ones.
        static long HeapInUse() {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            HeapInfo h = mallinfo2();
            return (long)h.UordBlks.ToUInt64() + (long)h.HBlkHd.ToUInt64();
        }

        // Every key of the table with 256 values: the most a Tavrel.cfg makes the library hold.
        static string ListHeavyConfig() {
            string table = File.ReadAllText(Path.Combine(Path.GetDirectoryName(Program.Arg("host-abi")), "option_table.h"));
            var text = new StringBuilder();
            var values = new StringBuilder("1");
            for (int i = 1; i < 256; ++i) values.Append(",1");
            foreach (System.Text.RegularExpressions.Match m in
                     new System.Text.RegularExpressions.Regex(@"^TAVREL_OPTION\((\w+),", System.Text.RegularExpressions.RegexOptions.Multiline).Matches(table))
                text.Append(m.Groups[1].Value).Append('=').Append(values).Append("\r\n");
            return text.ToString();
        }

        public static void Run() {
            Program.Case("twenty loads and unloads without Dispose keep the process's heap flat");
            using (var folder = new TrainFolder()) {
                folder.Put(Program.Arg("adapter"), "TavrelAdapter.dll");
                folder.Put(Program.Arg("native"), LibraryChoice.LinuxFile);
                string cfg = ListHeavyConfig();
                File.WriteAllText(folder.File("Tavrel.cfg"), cfg);
                long afterFirst = 0, held = 0;
                for (int cycle = 1; cycle <= 20; ++cycle) {
                    var host = new SimulatorHost();
                    Program.True(host.Start(folder.File("TavrelAdapter.dll"), folder.Path, folder.Path),
                                 "Load " + cycle + ": " + host.Properties.FailureReason);
                    long before = HeapInUse();
                    host.Plugin.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
                    host.Plugin.Initialize(InitializationModes.OnService);
                    host.Plugin.Elapse(new ElapseData(new VehicleState(0, new Speed(0), 0, 0, 0, 0, 0), new Handles(0, 0, 0, false),
                                                      new Time(1), new Time(0.02)));
                    if (cycle == 1) held = HeapInUse() - before;
                    host.Plugin.Unload();
                    if (cycle == 1) afterFirst = HeapInUse();
                }
                long growth = HeapInUse() - afterFirst;
                Console.WriteLine("a started train holds " + held + " bytes (" + cfg.Length + " bytes of Tavrel.cfg); " +
                                  "the heap grew by " + growth + " bytes over loads 2 to 20");
                Program.True(held > 512 * 1024, "the train holds its lists while loaded (" + held + " bytes)");
                Program.True(growth < held, "loads 2 to 20 leave less than one load's lists behind (" + growth + " bytes)");
            }
        }
    }

    /// <summary>The C library's calls that make the files no host would lay down.</summary>
    static class Fifo {
        [DllImport("libc.so.6", EntryPoint = "mkfifo")] static extern int mkfifo(string path, int mode);
        [DllImport("libc.so.6", EntryPoint = "symlink")] static extern int symlink(string target, string path);
        public static int Make(string path) { return mkfifo(path, 0x180); }   // rw for the owner
        public static int Link(string target, string path) { return symlink(target, path); }
    }

    // ---- a packaged train folder, loaded through its ats.cfg ----

    static class PackagedTrain {
        public static void Run() {
            string folder = Program.Arg("folder");
            Program.Case("the ats.cfg line names the adapter");
            string line = File.ReadAllLines(Path.Combine(folder, "ats.cfg"))[0].Trim();
            Program.Equal("TavrelAdapter.dll", line, "the ats.cfg line");
            var files = new[] {
                Tuple.Create(LibraryChoice.Win32File, HostSystem.Windows32, HostMachine.X86),
                Tuple.Create(LibraryChoice.Win64File, HostSystem.Windows64, HostMachine.X64),
                Tuple.Create(LibraryChoice.LinuxFile, HostSystem.Linux, HostMachine.X64),
            };
            foreach (var f in files) {
                Program.Case(f.Item1 + " is the library for " + f.Item2);
                byte[] head = File.ReadAllBytes(Path.Combine(folder, f.Item1));
                Program.Equal(null, LibraryHeader.CheckHeader(head, Math.Min(head.Length, 4096), f.Item2, f.Item3), "its header");
            }
            Program.Case("the simulator loads the file ats.cfg names, and it drives the train");
            var host = new SimulatorHost();
            bool loaded = host.Start(Path.Combine(folder, line), folder, folder);
            Program.True(loaded, "Load: " + host.Properties.FailureReason);
            if (!loaded) return;
            host.Plugin.SetVehicleSpecs(new VehicleSpecs(4, 8, 0, 0, 4));
            host.Plugin.Initialize(InitializationModes.OnService);
            host.Plugin.SetPower(0);
            host.Plugin.SetBrake(8);
            host.Plugin.SetReverser(0);
            var handles = new Handles(0, 0, 8, false);
            host.Plugin.Elapse(new ElapseData(new VehicleState(0, new Speed(0), 0, 0, 0, 0, 0), handles, new Time(28800), new Time(0.02)));
            Program.Equal(8, handles.BrakeNotch, "the service brake held at the start");
            host.Plugin.SetReverser(-1);
            // The British sample's reverser readout (reverserindex=21) shows that its Tavrel.cfg was read.
            Program.Equal(2, host.Properties.Panel[21], "the reverser readout of the train's Tavrel.cfg");
            host.Plugin.Unload();
        }
    }

    // ---- the host's facts as the adapter holds them, against plugin/host_abi.h ----

    static class Facts {
        // `constexpr int NAME = VALUE;` lines of the header.
        static Dictionary<string, long> Numbers(string text) {
            var found = new Dictionary<string, long>();
            var re = new System.Text.RegularExpressions.Regex(@"constexpr\s+int(?:32_t)?\s+(\w+)\s*=\s*(0x[0-9A-Fa-f]+|-?\d+)\s*;");
            foreach (System.Text.RegularExpressions.Match m in re.Matches(text)) {
                string v = m.Groups[2].Value;
                found[m.Groups[1].Value] = v.StartsWith("0x") ? Convert.ToInt64(v.Substring(2), 16) : long.Parse(v);
            }
            return found;
        }

        public static void Run() {
            string text = File.ReadAllText(Program.Arg("host-abi"));
            Dictionary<string, long> n = Numbers(text);
            var cases = new[] {
                Tuple.Create("ATS_VERSION", (long)NativePlugin.AcceptedVersion),
                Tuple.Create("kArraySize", (long)TavrelRuntime.ArraySize),
                Tuple.Create("kSoundStop", (long)TavrelRuntime.SoundStop),
                Tuple.Create("kSoundOnce", (long)TavrelRuntime.SoundOnce),
                Tuple.Create("kSoundContinue", (long)TavrelRuntime.SoundContinue),
                Tuple.Create("kClockPeriod", (long)TavrelRuntime.ClockPeriodMs),
                Tuple.Create("kStartService", (long)TavrelRuntime.StartNumber(InitializationModes.OnService)),
                Tuple.Create("kStartEmergency", (long)TavrelRuntime.StartNumber(InitializationModes.OnEmergency)),
                Tuple.Create("kStartEmergency", (long)TavrelRuntime.StartNumber(InitializationModes.OffEmergency)),
                Tuple.Create("kClassicHornPrimary", (long)TavrelRuntime.HornNumber(HornTypes.Primary)),
                Tuple.Create("kClassicHornSecondary", (long)TavrelRuntime.HornNumber(HornTypes.Secondary)),
                Tuple.Create("kClassicHornMusic", (long)TavrelRuntime.HornNumber(HornTypes.Music)),
                Tuple.Create("kOpenHornPrimary", (long)HornTypes.Primary),
                Tuple.Create("kOpenHornSecondary", (long)HornTypes.Secondary),
                Tuple.Create("kOpenHornMusic", (long)HornTypes.Music),
                Tuple.Create("kOpenStartOnService", (long)InitializationModes.OnService),
                Tuple.Create("kOpenStartOnEmergency", (long)InitializationModes.OnEmergency),
                Tuple.Create("kOpenStartOffEmergency", (long)InitializationModes.OffEmergency),
                Tuple.Create("kOpenKeyLast", (long)Enum.GetValues(typeof(VirtualKeys)).Length - 1),
                Tuple.Create("kClassicKeyCount", (long)VirtualKeys.L + 1),
            };
            foreach (var c in cases) {
                Program.Case(c.Item1);
                long v;
                if (!n.TryGetValue(c.Item1, out v)) Program.Fail("host_abi.h does not define " + c.Item1);
                else Program.Equal(v, c.Item2, "the adapter's value");
            }
            Program.Case("the sixteen export names in ordinal order");
            var names = new System.Text.RegularExpressions.Regex(@"kExportNames\[kExportCount\]\s*=\s*\{([^}]*)\}").Match(text);
            var listed = new List<string>();
            foreach (System.Text.RegularExpressions.Match m in new System.Text.RegularExpressions.Regex("\"(\\w+)\"").Matches(names.Groups[1].Value))
                listed.Add(m.Groups[1].Value);
            Program.Equal(string.Join(",", listed), string.Join(",", NativePlugin.ExportNames), "the adapter's export names");
            // The Apple linker's export list, which no build here uses, names the same sixteen.
            Program.Case("plugin/exports.list for macOS");
            var apple = new List<string>();
            foreach (string line in File.ReadAllLines(Program.Arg("exports-list")))
                if (line.Trim().Length > 0) apple.Add(line.Trim().TrimStart('_'));
            apple.Sort(StringComparer.Ordinal);
            listed.Sort(StringComparer.Ordinal);
            Program.Equal(string.Join(",", listed), string.Join(",", apple), "the exported names");
        }
    }

    // ---- which file for which system (the Windows side, which Mono cannot load here) ----

    static class Choice {
        public static void Run() {
            var names = new[] {
                Tuple.Create(HostSystem.Windows32, "Tavrel.dll"), Tuple.Create(HostSystem.Windows64, "Tavrel.w64"),
                Tuple.Create(HostSystem.Linux, "Tavrel.lnx"), Tuple.Create(HostSystem.MacOS, "Tavrel.mac"),
            };
            foreach (var n in names) {
                Program.Case("the file for " + n.Item1);
                Program.Equal(n.Item2, LibraryChoice.FileName(n.Item1), "file name");
                Program.Equal("Tavrel.cfg", LibraryChoice.ConfigName(LibraryChoice.FileName(n.Item1)), "its configuration");
            }
            Program.Case("no file for an unknown system");
            Program.Equal(null, LibraryChoice.FileName(HostSystem.Unknown), "file name");

            Program.Case("this process");
            Program.Equal(IntPtr.Size == 8 ? HostMachine.X64 : HostMachine.X86, HostProcess.Machine(), "the machine");
            Program.Equal(HostSystem.Linux, HostProcess.System(), "the system");

            byte[] pe32 = Loading.PeHeader(0x14C, true), pe64 = Loading.PeHeader(0x8664, true), peArm = Loading.PeHeader(0xAA64, true);
            byte[] exe64 = Loading.PeHeader(0x8664, false);
            byte[] elf64 = ElfHeader(2, 62), elf32 = ElfHeader(1, 3), elfArm64 = ElfHeader(2, 183);
            byte[] machUniversal = { 0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2 };
            byte[] machX64 = { 0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1 }, machArm64 = { 0xCF, 0xFA, 0xED, 0xFE, 12, 0, 0, 1 };
            var W32 = HostSystem.Windows32; var W64 = HostSystem.Windows64; var Lx = HostSystem.Linux; var Mac = HostSystem.MacOS;
            var x86 = HostMachine.X86; var x64 = HostMachine.X64; var a64 = HostMachine.Arm64;
            var cases = new[] {
                Tuple.Create("32-bit DLL on 32-bit Windows", pe32, W32, x86, (string)null),
                Tuple.Create("64-bit DLL on 64-bit Windows", pe64, W64, x64, (string)null),
                Tuple.Create("ARM64 DLL on 64-bit Windows on ARM", peArm, W64, a64, (string)null),
                Tuple.Create("32-bit DLL on 64-bit Windows", pe32, W64, x64, "wrong architecture: it is a 32-bit Windows DLL (x86)"),
                Tuple.Create("64-bit DLL on 32-bit Windows", pe64, W32, x86, "wrong architecture: it is a 64-bit Windows DLL (x86-64)"),
                Tuple.Create("x86-64 DLL on 64-bit Windows on ARM", pe64, W64, a64, "needs a 64-bit Windows DLL (ARM64)"),
                Tuple.Create("a Windows program", exe64, W64, x64, "a Windows program, not a DLL"),
                Tuple.Create("a Linux library on 64-bit Windows", elf64, W64, x64, "wrong architecture: it is a 64-bit Linux library (x86-64)"),
                Tuple.Create("64-bit Linux library on Linux", elf64, Lx, x64, (string)null),
                Tuple.Create("32-bit Linux library on 32-bit Linux", elf32, Lx, x86, (string)null),
                Tuple.Create("ARM64 Linux library on ARM64 Linux", elfArm64, Lx, a64, (string)null),
                Tuple.Create("a Windows DLL on Linux", pe32, Lx, x64, "wrong architecture: it is a 32-bit Windows DLL (x86)"),
                Tuple.Create("universal library on macOS", machUniversal, Mac, a64, (string)null),
                Tuple.Create("x86-64 library on an x86-64 Mac", machX64, Mac, x64, (string)null),
                Tuple.Create("ARM64 library on an ARM64 Mac", machArm64, Mac, a64, (string)null),
                Tuple.Create("x86-64 library on an ARM64 Mac", machX64, Mac, a64, "wrong architecture: it is a macOS library (x86-64)"),
                Tuple.Create("a Linux library on macOS", elf64, Mac, x64, "wrong architecture"),
                Tuple.Create("nothing of a library", new byte[] { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, Lx, x64, "is not a plug-in library"),
                Tuple.Create("a DOS header pointing past the file", new byte[] { (byte)'M', (byte)'Z', 0, 0 }, W32, x86, "cut short"),
            };
            foreach (var c in cases) {
                Program.Case(c.Item1);
                string verdict = LibraryHeader.CheckHeader(c.Item2, c.Item2.Length, c.Item3, c.Item4);
                if (c.Item5 == null) Program.Equal(null, verdict, "accepted");
                else Program.Contains(verdict, c.Item5, "refused");
            }
            var built = new[] {
                Tuple.Create("win32", HostSystem.Windows32, HostMachine.X86, HostSystem.Windows64, HostMachine.X64),
                Tuple.Create("win64", HostSystem.Windows64, HostMachine.X64, HostSystem.Windows32, HostMachine.X86),
                Tuple.Create("native", HostSystem.Linux, HostMachine.X64, HostSystem.Windows64, HostMachine.X64),
            };
            foreach (var b in built) {
                string path = Program.Arg(b.Item1);
                if (path == null || !File.Exists(path)) continue;
                Program.Case("the built " + Path.GetFileName(path) + " (" + b.Item1 + ")");
                byte[] head = File.ReadAllBytes(path);
                Program.Equal(null, LibraryHeader.CheckHeader(head, Math.Min(head.Length, 4096), b.Item2, b.Item3), "accepted where it belongs");
                Program.Contains(LibraryHeader.CheckHeader(head, Math.Min(head.Length, 4096), b.Item4, b.Item5), "wrong architecture",
                                 "refused elsewhere");
            }
        }

        static byte[] ElfHeader(int elfClass, int machine) {
            var b = new byte[64];
            b[0] = 0x7F; b[1] = (byte)'E'; b[2] = (byte)'L'; b[3] = (byte)'F';
            b[4] = (byte)elfClass; b[5] = 1; b[6] = 1;
            b[16] = 3;
            b[18] = (byte)(machine & 0xFF); b[19] = (byte)(machine >> 8);
            return b;
        }
    }
}
