// AdapterReplay.cs — replays the simulator's calls that `tavrel drive --profile managed
// --calls FILE` wrote, through the adapter with the real library beside it, and writes
// the frames as `tavrel drive --frames` does (handles, panel changes, the host's sound
// commands), so both hosts' frames compare line by line.
//   mono AdapterTests.exe replay ADAPTER NATIVE CONFIG CALLS FRAMES [RECORDS]
// With RECORDS (a folder), the record each drive leaves beside the library (a
// configuration with record=1) is kept there as NAME.rec, for `tavrel replay`.

using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using OpenBveApi.Runtime;
using Tavrel.Adapter;

namespace Tavrel.AdapterTesting {

    static class Replay {
        public static int Run(string[] argv) {
            if (argv.Length != 6 && argv.Length != 7) {
                Console.Error.WriteLine("usage: AdapterTests.exe replay ADAPTER NATIVE CONFIG CALLS FRAMES [RECORDS]");
                return 2;
            }
            string adapter = argv[1], native = argv[2], config = argv[3], calls = argv[4], frames = argv[5];
            string records = argv.Length == 7 ? argv[6] : null;
            var output = new StringBuilder();
            var drive = new List<string>();
            string name = null;
            foreach (string line in File.ReadAllLines(calls)) {
                if (line.StartsWith("drive ")) {
                    name = line.Substring(6);
                    drive.Clear();
                } else if (line == "end") {
                    string error = Drive(adapter, native, config, name, drive, output, records);
                    if (error != null) {
                        Console.Error.WriteLine(name + ": " + error);
                        return 1;
                    }
                } else {
                    drive.Add(line);
                }
            }
            File.WriteAllText(frames, output.ToString());
            return 0;
        }

        static int I(string s) { return int.Parse(s, CultureInfo.InvariantCulture); }
        static double Bits64(string hex) { return BitConverter.Int64BitsToDouble(long.Parse(hex, NumberStyles.HexNumber)); }
        static float Bits32(string hex) { return BitConverter.ToSingle(BitConverter.GetBytes(uint.Parse(hex, NumberStyles.HexNumber)), 0); }

        // One drive with a freshly loaded adapter and library; null, or what went wrong.
        static string Drive(string adapter, string native, string config, string name, List<string> calls, StringBuilder output,
                            string records) {
            using (var folder = new TrainFolder()) {
                folder.Put(adapter, "TavrelAdapter.dll");
                folder.Put(native, LibraryChoice.LinuxFile);
                if (File.Exists(config)) folder.Put(config, "Tavrel.cfg");
                var host = new SimulatorHost();
                if (!host.Start(folder.File("TavrelAdapter.dll"), folder.Path, folder.Path)) return host.Properties.FailureReason;
                IRuntime p = host.Plugin;
                int[] panel = host.Properties.Panel;
                var seen = new int[256];
                Array.Copy(panel, seen, 256);
                var lines = new StringBuilder();
                int count = 0;
                foreach (string call in calls) {
                    string[] w = call.Split(' ');
                    switch (w[0]) {
                    case "specs": p.SetVehicleSpecs(new VehicleSpecs(I(w[1]), I(w[2]), I(w[3]), I(w[4]), I(w[5]))); break;
                    case "init": p.Initialize((InitializationModes)I(w[1])); break;
                    case "power": p.SetPower(I(w[1])); break;
                    case "brake": p.SetBrake(I(w[1])); break;
                    case "reverser": p.SetReverser(I(w[1])); break;
                    case "keydown": p.KeyDown((VirtualKeys)I(w[1])); break;
                    case "keyup": p.KeyUp((VirtualKeys)I(w[1])); break;
                    case "horn": p.HornBlow((HornTypes)I(w[1])); break;
                    case "doors": p.DoorChange((DoorStates)I(w[1]), (DoorStates)I(w[2])); break;
                    case "signal": p.SetSignal(new[] { new SignalData(I(w[1]), Bits64(w[2])) }); break;
                    case "beacon": p.SetBeacon(new BeaconData(I(w[1]), I(w[2]), new SignalData(I(w[3]), Bits64(w[4])))); break;
                    case "elapse": {
                        long ms = long.Parse(w[1], CultureInfo.InvariantCulture);
                        int clock = I(w[2]);
                        double location = Bits64(w[3]);
                        float speed = Bits32(w[4]);
                        var handles = new Handles(0, 0, 0, false);
                        var data = new ElapseData(new VehicleState(location, new Speed(speed / 3.6), 0, 0, 0, 0, 0), handles,
                                                  SimulatorHost.ClockTime(clock), new Time(0));
                        p.Elapse(data);
                        host.AfterElapse();
                        ++count;
                        lines.Append(ms).Append(' ').Append(clock).Append(' ')
                             .Append(FrameText.Fixed(location, 3)).Append('/').Append(w[3]).Append(' ')
                             .Append(FrameText.Fixed(speed, 3)).Append('/').Append(w[4]).Append(' ')
                             .Append(handles.BrakeNotch).Append(',').Append(handles.PowerNotch).Append(',')
                             .Append(handles.Reverser).Append(',').Append(handles.ConstSpeed ? 1 : 0);
                        for (int i = 0; i < 256; ++i) {
                            if (panel[i] == seen[i]) continue;
                            lines.Append(" p").Append(i).Append('=').Append(panel[i]);
                            seen[i] = panel[i];
                        }
                        string sounds = host.TakeCommands();
                        if (sounds.Length > 0) lines.Append(' ').Append(sounds);
                        lines.Append('\n');
                        break;
                    }
                    case "unload": p.Unload(); break;
                    default: return "an unknown call: " + call;
                    }
                }
                if (records != null && File.Exists(folder.File("Tavrel.rec")))
                    File.Copy(folder.File("Tavrel.rec"), Path.Combine(records, name + ".rec"), true);
                output.Append("drive ").Append(name).Append(": ").Append(count).Append(" frames, panel filled with 0, sound with -10000\n");
                output.Append(lines);
                output.Append("end ").Append(name).Append(": ").Append(host.InvalidSoundCommands()).Append(" refused sound commands\n");
                return null;
            }
        }
    }
}
