// AdapterBench.cs — what the adapter costs per frame: the same library, the same
// train and the same frames, once called straight through its Elapse export (the
// records built, the pinned arrays passed) and once through the adapter's
// IRuntime.Elapse as the simulator calls it (records from the host's types, the
// handles written back, the sound array turned into handle commands).
//   mono AdapterBench.exe ADAPTER NATIVE [CONFIG] [FRAMES]

using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using OpenBveApi.Runtime;
using Tavrel.Adapter;

namespace Tavrel.AdapterTesting {

    sealed class EmptyRuntime : IRuntime {
        public bool Load(LoadProperties properties) { return true; }
        public void Unload() { }
        public void SetVehicleSpecs(VehicleSpecs specs) { }
        public void Initialize(InitializationModes mode) { }
        public void Elapse(ElapseData data) { }
        public void SetReverser(int reverser) { }
        public void SetPower(int powerNotch) { }
        public void SetBrake(int brakeNotch) { }
        public void KeyDown(VirtualKeys key) { }
        public void KeyUp(VirtualKeys key) { }
        public void HornBlow(HornTypes type) { }
        public void DoorChange(DoorStates oldState, DoorStates newState) { }
        public void SetSignal(SignalData[] signal) { }
        public void SetBeacon(BeaconData beacon) { }
        public void PerformAI(AIData data) { }
    }

    static class Bench {
        const int Rounds = 5;   // the best of five runs counts

        static int Main(string[] argv) {
            if (argv.Length < 2) {
                Console.Error.WriteLine("usage: AdapterBench.exe ADAPTER NATIVE [CONFIG] [FRAMES]");
                return 2;
            }
            string adapter = argv[0], native = argv[1];
            string config = argv.Length > 2 && argv[2] != "-" ? argv[2] : null;
            int frames = argv.Length > 3 ? int.Parse(argv[3]) : 200000;
            Console.WriteLine("train: " + (config ?? "nothing configured") + ", " + frames + " frames, best of " + Rounds);
            double direct = double.MaxValue, adapted = double.MaxValue, hostOnly = double.MaxValue;
            for (int r = 0; r < Rounds; ++r) {
                direct = Math.Min(direct, Direct(native, config, frames));
                adapted = Math.Min(adapted, Adapted(adapter, native, config, frames, false));
                hostOnly = Math.Min(hostOnly, Adapted(adapter, native, config, frames, true));
            }
            Console.WriteLine("direct call of Elapse:             {0,8:F1} ns per frame", direct);
            Console.WriteLine("through the adapter, as hosted:    {0,8:F1} ns per frame", adapted);
            Console.WriteLine("the host's own part (empty plug-in): {0,6:F1} ns per frame", hostOnly);
            Console.WriteLine("the adapter's own cost:            {0,8:F1} ns per frame", adapted - hostOnly - direct);
            return 0;
        }

        static TrainFolder Lay(string native, string config) {
            var folder = new TrainFolder();
            folder.Put(native, LibraryChoice.LinuxFile);
            if (config != null) folder.Put(config, "Tavrel.cfg");
            return folder;
        }

        // The train runs at 80 km/h with the clock advancing 20 ms a frame.
        static double Direct(string native, string config, int frames) {
            using (TrainFolder folder = Lay(native, config)) {
                string failure;
                NativePlugin p = NativePlugin.Open(folder.File(LibraryChoice.LinuxFile), HostProcess.System(), HostProcess.Machine(), out failure);
                if (p == null) throw new InvalidOperationException(failure);
                var panel = new int[256];
                var sound = new int[256];
                for (int i = 0; i < 256; ++i) sound[i] = -10000;
                GCHandle pp = GCHandle.Alloc(panel, GCHandleType.Pinned), sp = GCHandle.Alloc(sound, GCHandleType.Pinned);
                p.Load();
                p.SetVehicleSpec(new AtsVehicleSpec { BrakeNotches = 8, PowerNotches = 5, Cars = 1 });
                p.Initialize(0);
                p.SetReverser(1);
                p.SetBrake(0);
                p.SetPower(3);
                var state = new AtsVehicleState { Speed = 80f };
                IntPtr pa = pp.AddrOfPinnedObject(), sa = sp.AddrOfPinnedObject();
                var watch = Stopwatch.StartNew();
                for (int f = 0; f < frames; ++f) {
                    state.Location = f * 0.444;
                    state.Time = 28800000 + f * 20;
                    AtsHandles h = p.Elapse(state, pa, sa);
                    if (h.Power < 0) Console.Write("");
                }
                watch.Stop();
                pp.Free();
                sp.Free();
                p.Close();
                return watch.Elapsed.TotalMilliseconds * 1e6 / frames;
            }
        }

        // The host's frame (its records made, its handles looked at) around the adapter,
        // or around a plug-in that does nothing (`empty`), for the host's own part.
        static double Adapted(string adapter, string native, string config, int frames, bool empty) {
            using (TrainFolder folder = Lay(native, config)) {
                folder.Put(adapter, "TavrelAdapter.dll");
                var host = new SimulatorHost();
                if (!host.Start(folder.File("TavrelAdapter.dll"), folder.Path, folder.Path))
                    throw new InvalidOperationException(host.Properties.FailureReason);
                IRuntime p = empty ? new EmptyRuntime() : host.Plugin;
                p.SetVehicleSpecs(new VehicleSpecs(5, 8, 0, 0, 1));
                p.Initialize(InitializationModes.OnService);
                p.SetReverser(1);
                p.SetBrake(0);
                p.SetPower(3);
                var handles = new Handles(1, 3, 0, false);
                var speed = new Speed(80 / 3.6);
                var watch = Stopwatch.StartNew();
                for (int f = 0; f < frames; ++f) {
                    var data = new ElapseData(new VehicleState(f * 0.444, speed, 0, 0, 0, 0, 0), handles,
                                              new Time(28800.0 + f * 0.02), new Time(0.02));
                    p.Elapse(data);
                    host.AfterElapse();
                }
                watch.Stop();
                host.Plugin.Unload();
                return watch.Elapsed.TotalMilliseconds * 1e6 / frames;
            }
        }
    }
}
