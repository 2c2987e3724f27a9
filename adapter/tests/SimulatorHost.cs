// SimulatorHost.cs — a managed test host that treats the adapter as the open-source
// simulator does: Assembly.LoadFile, the first public type assignable to IRuntime made
// with its parameterless constructor, Load with a PlaySound of its own that records
// every sound handle, and after each Elapse the handles' stops and volume changes as
// the host applies them. Shared by the adapter's tests, the replay and the bench.

using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;
using OpenBveApi.Runtime;

namespace Tavrel.AdapterTesting {

    /// <summary>A sound handle the host gave out, with what it last applied.</summary>
    sealed class RecordedSound : SoundHandle {
        public int Index;
        public SoundSource Source;
        public bool Looped;
        public double AppliedVolume;
        public double AppliedPitch;
    }

    /// <summary>What plays a sound; with shared sources every handle of an index that plays shares one.</summary>
    sealed class SoundSource {
        public bool Stopped;
    }

    /// <summary>One simulator-side host of one adapter instance.</summary>
    sealed class SimulatorHost {
        public IRuntime Plugin;
        public LoadProperties Properties;
        public readonly List<RecordedSound> Live = new List<RecordedSound>();
        public int PlaySoundCalls;
        // The train's sounds: null means it has every index.
        public Func<int, bool> TrainHasSound { get; set; }
        public bool NoPlaySound { get; set; }   // the train offers no PlaySound at all
        // As the simulator's own handles do: a sound played at an index whose source still
        // plays (a stop asked for is carried out after the frame) takes that source, and a
        // stop of any of its handles stops them all.
        public bool SharedSources { get; set; }

        struct Command {
            public int Index, Order;
            public string Text;
        }
        readonly List<Command> commands = new List<Command>();

        /// <summary>The first public type assignable to IRuntime, as the simulator picks it; null when none.</summary>
        public static Type RuntimeType(Assembly assembly) {
            foreach (Type t in assembly.GetExportedTypes())
                if (typeof(IRuntime).IsAssignableFrom(t) && !t.IsAbstract && !t.IsInterface) return t;
            return null;
        }

        /// <summary>Loads the adapter file and calls Load; the result of Load (false with Properties.FailureReason).</summary>
        public bool Start(string adapterPath, string pluginFolder, string trainFolder) {
            Assembly assembly = Assembly.LoadFile(Path.GetFullPath(adapterPath));
            Type type = RuntimeType(assembly);
            if (type == null) throw new InvalidOperationException(adapterPath + " holds no public IRuntime type");
            Plugin = (IRuntime)Activator.CreateInstance(type);
            Properties = new LoadProperties(pluginFolder, trainFolder, NoPlaySound ? null : new PlaySoundDelegate(PlaySound));
            return Plugin.Load(Properties);
        }

        SoundHandle PlaySound(int index, double volume, double pitch, bool looped) {
            ++PlaySoundCalls;
            if (TrainHasSound != null && !TrainHasSound(index)) return null;
            var h = new RecordedSound { Index = index, Looped = looped, AppliedVolume = volume, AppliedPitch = pitch };
            if (SharedSources) h.Source = Live.Find(l => l.Index == index && l.Source != null && !l.Source.Stopped)?.Source;
            if (h.Source == null) h.Source = new SoundSource();
            h.Volume = volume;
            h.Pitch = pitch;
            Live.Add(h);
            Add(index, 1, (looped ? "loop" : "once") + index + "@" + Tenths(volume) + (pitch == 1.0 ? "" : "/pitch" + Tenths(pitch)));
            return h;
        }

        /// <summary>What the host does after every Elapse: drops stopped handles, applies Volume and Pitch.</summary>
        public void AfterElapse() {
            foreach (RecordedSound l in Live)
                if (l.Stopped) l.Source.Stopped = true;
            for (int k = 0; k < Live.Count;) {
                RecordedSound h = Live[k];
                if (h.Stopped || h.Source.Stopped) {
                    Add(h.Index, 0, "stop" + h.Index);
                    Live.RemoveAt(k);
                    continue;
                }
                if (h.Volume != h.AppliedVolume) {
                    Add(h.Index, 2, "volume" + h.Index + "@" + Tenths(h.Volume));
                    h.AppliedVolume = h.Volume;
                }
                if (h.Pitch != h.AppliedPitch) {
                    Add(h.Index, 3, "pitch" + h.Index + "@" + Tenths(h.Pitch));
                    h.AppliedPitch = h.Pitch;
                }
                ++k;
            }
        }

        /// <summary>The sound commands since the last take, by index (stop, play, volume, pitch), space-separated.</summary>
        public string TakeCommands() {
            var sorted = new List<Command>(commands);
            // A stable order: index, then what the host did to it.
            sorted.Sort((a, b) => a.Index != b.Index ? a.Index.CompareTo(b.Index) : a.Order.CompareTo(b.Order));
            commands.Clear();
            var s = new StringBuilder();
            foreach (Command c in sorted) s.Append(s.Length == 0 ? "" : " ").Append(c.Text);
            return s.ToString();
        }

        void Add(int index, int order, string text) { commands.Add(new Command { Index = index, Order = order, Text = text }); }

        /// <summary>A volume or pitch in ten-thousandths, the unit both hosts print.</summary>
        public static long Tenths(double v) { return (long)Math.Round(v * 10000.0); }

        /// <summary>The adapter's count of sound values it left alone.</summary>
        public int InvalidSoundCommands() {
            PropertyInfo p = Plugin.GetType().GetProperty("InvalidSoundCommands");
            return p == null ? -1 : (int)p.GetValue(Plugin, null);
        }

        /// <summary>A host clock in whole milliseconds as the simulator's time in seconds that gives it back.</summary>
        public static Time ClockTime(int clockMs) {
            double s = clockMs / 1000.0;
            while (Math.Floor(s * 1000.0) < clockMs) s = BitConverter.Int64BitsToDouble(BitConverter.DoubleToInt64Bits(s) + 1);
            while (s > 0 && Math.Floor(s * 1000.0) > clockMs) s = BitConverter.Int64BitsToDouble(BitConverter.DoubleToInt64Bits(s) - 1);
            return new Time(s);
        }
    }

    /// <summary>A fresh train folder in the temporary folder, removed by Dispose. Its name
    /// carries this process's id: the first folder of a run removes those of runs that
    /// ended without removing theirs (a crashed test), never one of a run still going.</summary>
    sealed class TrainFolder : IDisposable {
        static int counter;
        static bool swept;
        public readonly string Path;

        /// <summary>Removes every tavrel-adapter-PID-N folder whose process is gone.</summary>
        public static int SweepStale(string tmp) {
            int removed = 0;
            string[] dirs;
            try { dirs = Directory.GetDirectories(tmp, "tavrel-adapter-*"); } catch (Exception) { return 0; }
            int own = System.Diagnostics.Process.GetCurrentProcess().Id;
            foreach (string dir in dirs) {
                int pid = CreatorOf(System.IO.Path.GetFileName(dir));
                if (pid <= 0 || pid == own || Running(pid)) continue;
                try { Directory.Delete(dir, true); ++removed; } catch (Exception) { }
            }
            return removed;
        }

        /// <summary>The process a folder name tavrel-adapter-PID-N names, 0 for none.</summary>
        public static int CreatorOf(string name) {
            const string prefix = "tavrel-adapter-";
            if (!name.StartsWith(prefix, StringComparison.Ordinal)) return 0;
            int end = prefix.Length;
            while (end < name.Length && name[end] >= '0' && name[end] <= '9') ++end;
            if (end == prefix.Length || end - prefix.Length > 9 || end >= name.Length || name[end] != '-') return 0;
            return int.Parse(name.Substring(prefix.Length, end - prefix.Length), System.Globalization.CultureInfo.InvariantCulture);
        }

        static bool Running(int pid) {
            try {
                using (System.Diagnostics.Process p = System.Diagnostics.Process.GetProcessById(pid)) return !p.HasExited;
            } catch (ArgumentException) {
                return false;   // no such process
            } catch (Exception) {
                return true;    // not ours to judge
            }
        }

        public TrainFolder() {
            if (!swept) {
                swept = true;
                SweepStale(System.IO.Path.GetTempPath());
            }
            Path = System.IO.Path.Combine(System.IO.Path.GetTempPath(),
                                          "tavrel-adapter-" + System.Diagnostics.Process.GetCurrentProcess().Id + "-" + counter++);
            if (Directory.Exists(Path)) Directory.Delete(Path, true);
            Directory.CreateDirectory(Path);
        }

        public string File(string name) { return System.IO.Path.Combine(Path, name); }

        public void Put(string source, string name) { System.IO.File.Copy(source, File(name), true); }

        public void Dispose() {
            try { Directory.Delete(Path, true); } catch (Exception) { }
        }
    }

    /// <summary>Numbers as `tavrel drive --frames` prints them.</summary>
    static class FrameText {
        // Rounded half away from zero with whole-number arithmetic, as the drive's reports do.
        public static string Fixed(double value, int decimals) {
            if (double.IsNaN(value)) return "nan";
            if (double.IsInfinity(value)) return value > 0 ? "inf" : "-inf";
            long scale = 1;
            for (int i = 0; i < decimals; ++i) scale *= 10;
            double scaled = Math.Abs(value) * scale;
            if (scaled > 9.0e18) return value > 0 ? "huge" : "-huge";
            long n = (long)Math.Floor(scaled + 0.5);
            string s = (value < 0 && n != 0 ? "-" : "") + (n / scale).ToString(System.Globalization.CultureInfo.InvariantCulture);
            if (decimals > 0) s += "." + (n % scale).ToString(System.Globalization.CultureInfo.InvariantCulture).PadLeft(decimals, '0');
            return s;
        }

        public static string Hex(ulong bits, int digits) { return bits.ToString("x" + digits); }
    }
}
