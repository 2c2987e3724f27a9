// NativePlugin.cs — the native Tavrel library seen from the adapter: which file the
// running process needs, whether that file is a library for this process at all, and
// loading it by absolute path with its sixteen exports, as the classic loader does.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tavrel.Adapter {

    /// <summary>The operating system and word size of the simulator's process.</summary>
    internal enum HostSystem { Windows32, Windows64, Linux, MacOS, Unknown }

    /// <summary>Processor of the simulator's process, as far as the adapter can tell.</summary>
    internal enum HostMachine { X86, X64, Arm, Arm64, Unknown }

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

    /// <summary>A loaded native Tavrel with its exports; Close frees it without Dispose.</summary>
    internal sealed class NativePlugin {
        internal const int AcceptedVersion = 0x00020000;

        // Export names in ordinal order, as the library's export table lists them.
        internal static readonly string[] ExportNames = {
            "Load", "Dispose", "GetPluginVersion", "SetVehicleSpec", "Initialize", "Elapse",
            "SetPower", "SetBrake", "SetReverser", "KeyDown", "KeyUp", "HornBlow",
            "DoorOpen", "DoorClose", "SetSignal", "SetBeaconData" };

        internal VoidCall Load, Dispose, DoorOpen, DoorClose;
        internal VersionCall GetPluginVersion;
        internal VehicleCall SetVehicleSpec;
        internal IntCall Initialize, SetPower, SetBrake, SetReverser, KeyDown, KeyUp, HornBlow, SetSignal;
        internal ElapseCall Elapse;
        internal BeaconCall SetBeaconData;

        readonly DynamicLibrary library;

        NativePlugin(DynamicLibrary library) { this.library = library; }

        /// <summary>Frees the library; never calls Dispose (its message box would stop the simulator).</summary>
        internal void Close() { library.Close(); }

        /// <summary>
        /// Opens the library at the absolute path `path` and checks it: a library for this
        /// process, all sixteen exports, version 0x00020000. Returns null with `failure` naming
        /// the file and what is wrong. Calls GetPluginVersion only; Load is the caller's.
        /// </summary>
        internal static NativePlugin Open(string path, HostSystem system, HostMachine machine, out string failure) {
            string name = Path.GetFileName(path);
            if (Directory.Exists(path)) {
                failure = path + " is a folder, not the plug-in library " + name;
                return null;
            }
            if (!File.Exists(path)) {
                failure = path + " is missing: " + LibraryChoice.Describe(system) + " needs the native Tavrel as " + name +
                          " in the plug-in's folder" + LibraryChoice.OthersBeside(path, system);
                return null;
            }
            byte[] head;
            try {
                head = ReadHead(path);
            } catch (Exception e) {
                failure = path + " cannot be read: " + e.Message;
                return null;
            }
            string wrong = LibraryChoice.CheckHeader(head, head.Length, system, machine);
            if (wrong != null) {
                failure = path + " " + wrong;
                return null;
            }
            string error;
            DynamicLibrary library = DynamicLibrary.Open(path, system, out error);
            if (library == null) {
                failure = path + " cannot be loaded: " + error;
                return null;
            }
            var plugin = new NativePlugin(library);
            string missing = plugin.Resolve();
            if (missing != null) {
                library.Close();
                failure = path + " is not a Tavrel plug-in: it does not export " + missing;
                return null;
            }
            int version = plugin.GetPluginVersion();
            if (version != AcceptedVersion) {
                library.Close();
                failure = string.Format("{0} is the wrong version: it answers GetPluginVersion with 0x{1:X8}, " +
                                        "the adapter takes only 0x{2:X8}", path, version, AcceptedVersion);
                return null;
            }
            failure = null;
            return plugin;
        }

        // Fills every export; the names of those missing, or null when all are there.
        string Resolve() {
            var missing = new StringBuilder();
            var slots = new IntPtr[ExportNames.Length];
            for (int i = 0; i < ExportNames.Length; ++i) {
                slots[i] = library.Symbol(ExportNames[i]);
                if (slots[i] == IntPtr.Zero) missing.Append(missing.Length == 0 ? "" : ", ").Append(ExportNames[i]);
            }
            if (missing.Length > 0) return missing.ToString();
            Load = Bind<VoidCall>(slots[0]);
            Dispose = Bind<VoidCall>(slots[1]);
            GetPluginVersion = Bind<VersionCall>(slots[2]);
            SetVehicleSpec = Bind<VehicleCall>(slots[3]);
            Initialize = Bind<IntCall>(slots[4]);
            Elapse = Bind<ElapseCall>(slots[5]);
            SetPower = Bind<IntCall>(slots[6]);
            SetBrake = Bind<IntCall>(slots[7]);
            SetReverser = Bind<IntCall>(slots[8]);
            KeyDown = Bind<IntCall>(slots[9]);
            KeyUp = Bind<IntCall>(slots[10]);
            HornBlow = Bind<IntCall>(slots[11]);
            DoorOpen = Bind<VoidCall>(slots[12]);
            DoorClose = Bind<VoidCall>(slots[13]);
            SetSignal = Bind<IntCall>(slots[14]);
            SetBeaconData = Bind<BeaconCall>(slots[15]);
            return null;
        }

        static T Bind<T>(IntPtr address) where T : class {
            return Marshal.GetDelegateForFunctionPointer(address, typeof(T)) as T;
        }

        // Enough of the file's start for every header the check reads.
        static byte[] ReadHead(string path) {
            const int HeadSize = 4096;
            using (var f = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite)) {
                var buf = new byte[HeadSize];
                int n = 0, got;
                while (n < HeadSize && (got = f.Read(buf, n, HeadSize - n)) > 0) n += got;
                if (n == HeadSize) return buf;
                var head = new byte[n];
                Array.Copy(buf, head, n);
                return head;
            }
        }
    }

    /// <summary>
    /// Which file each simulator process loads, and whether a file's header makes it a
    /// library for that process. Pure functions, so the choice is tested on every system.
    /// </summary>
    internal static class LibraryChoice {
        internal const string Win32File = "Tavrel.dll";
        internal const string Win64File = "Tavrel.w64";
        internal const string LinuxFile = "Tavrel.lnx";
        internal const string MacFile = "Tavrel.mac";

        /// <summary>The native library's file name for a system, or null when there is none.</summary>
        internal static string FileName(HostSystem system) {
            switch (system) {
            case HostSystem.Windows32: return Win32File;
            case HostSystem.Windows64: return Win64File;
            case HostSystem.Linux: return LinuxFile;
            case HostSystem.MacOS: return MacFile;
            }
            return null;
        }

        /// <summary>The configuration file the library reads: its own name with the last three characters "cfg".</summary>
        internal static string ConfigName(string libraryName) {
            return libraryName.Length < 3 ? libraryName : libraryName.Substring(0, libraryName.Length - 3) + "cfg";
        }

        internal static string Describe(HostSystem system) {
            switch (system) {
            case HostSystem.Windows32: return "the simulator on 32-bit Windows";
            case HostSystem.Windows64: return "the simulator on 64-bit Windows";
            case HostSystem.Linux: return "the simulator on Linux";
            case HostSystem.MacOS: return "the simulator on macOS";
            }
            return "the simulator";
        }

        // Names the other platforms' files lying beside a missing one: a train packed for another system.
        internal static string OthersBeside(string path, HostSystem system) {
            string folder = Path.GetDirectoryName(path) ?? ".";
            var found = new StringBuilder();
            foreach (HostSystem other in new[] { HostSystem.Windows32, HostSystem.Windows64, HostSystem.Linux, HostSystem.MacOS }) {
                if (other == system) continue;
                string name = FileName(other);
                if (File.Exists(Path.Combine(folder, name))) found.Append(found.Length == 0 ? "" : ", ").Append(name);
            }
            return found.Length == 0 ? "" : " (beside it lie only " + found + ", for other systems)";
        }

        /// <summary>
        /// Null when the header is that of a library the process can load; else what is
        /// wrong, as words that follow the file's path ("is a 32-bit Windows DLL, ...").
        /// </summary>
        internal static string CheckHeader(byte[] head, int length, HostSystem system, HostMachine machine) {
            string found = Identify(head, length);
            string wanted = Wanted(system, machine);
            if (found == null) return "is not a plug-in library: its first bytes are not those of any library file (" + wanted + " needed)";
            if (found.StartsWith("!")) return found.Substring(1);
            bool ok;
            switch (system) {
            case HostSystem.Linux:
            case HostSystem.MacOS:
                // A processor the adapter cannot name: any library of the system's kind, and the loader decides.
                if (machine == HostMachine.Unknown) ok = found.Contains(system == HostSystem.Linux ? "Linux" : "macOS");
                else ok = found == wanted || (system == HostSystem.MacOS && found == "a universal macOS library");
                break;
            case HostSystem.Windows32:
            case HostSystem.Windows64: ok = found == wanted; break;
            default: ok = true; break;
            }
            return ok ? null : "is the wrong architecture: it is " + found + ", and " + Describe(system) +
                               (machine == HostMachine.Unknown ? "" : " (" + MachineName(machine) + ")") + " needs " + wanted;
        }

        static string Wanted(HostSystem system, HostMachine machine) {
            switch (system) {
            case HostSystem.Windows32: return "a 32-bit Windows DLL (x86)";
            case HostSystem.Windows64: return machine == HostMachine.Arm64 ? "a 64-bit Windows DLL (ARM64)" : "a 64-bit Windows DLL (x86-64)";
            case HostSystem.Linux: return LinuxName(machine == HostMachine.X86 || machine == HostMachine.Arm ? 32 : 64, machine);
            case HostSystem.MacOS: return MacName(machine);
            }
            return "a library";
        }

        static string MachineName(HostMachine m) {
            switch (m) {
            case HostMachine.X86: return "x86";
            case HostMachine.X64: return "x86-64";
            case HostMachine.Arm: return "ARM";
            case HostMachine.Arm64: return "ARM64";
            }
            return "unknown processor";
        }

        static string LinuxName(int bits, HostMachine m) {
            return "a " + bits + "-bit Linux library (" + MachineName(m) + ")";
        }

        static string MacName(HostMachine m) { return "a macOS library (" + MachineName(m) + ")"; }

        static int U16(byte[] b, int at) { return b[at] | (b[at + 1] << 8); }
        static long U32(byte[] b, int at) { return (long)b[at] | ((long)b[at + 1] << 8) | ((long)b[at + 2] << 16) | ((long)b[at + 3] << 24); }

        // What kind of library the header shows ("!" + words for a broken one), or null for no library at all.
        static string Identify(byte[] b, int n) {
            if (n >= 4 && b[0] == 0x7F && b[1] == (byte)'E' && b[2] == (byte)'L' && b[3] == (byte)'F') {
                if (n < 20) return "!is not a plug-in library: its ELF header is cut short";
                if (b[5] != 1) return "!is the wrong architecture: it is a big-endian ELF file";
                if (U16(b, 16) != 3) return "!is not a plug-in library: it is an ELF file but not a shared library";
                int bits = b[4] == 2 ? 64 : 32;
                HostMachine m;
                switch (U16(b, 18)) {
                case 3: m = HostMachine.X86; break;
                case 62: m = HostMachine.X64; break;
                case 40: m = HostMachine.Arm; break;
                case 183: m = HostMachine.Arm64; break;
                default: m = HostMachine.Unknown; break;
                }
                return LinuxName(bits, m);
            }
            if (n >= 2 && b[0] == (byte)'M' && b[1] == (byte)'Z') {
                if (n < 0x40) return "!is not a plug-in library: its DOS header is cut short";
                long pe = U32(b, 0x3C);
                if (pe < 0 || pe + 24 > n) return "!is not a plug-in library: it has no Windows (PE) header where its DOS header points";
                int at = (int)pe;
                if (b[at] != (byte)'P' || b[at + 1] != (byte)'E' || b[at + 2] != 0 || b[at + 3] != 0)
                    return "!is not a plug-in library: it is a DOS program without a Windows (PE) header";
                int characteristics = U16(b, at + 22);
                if ((characteristics & 0x2000) == 0) return "!is not a plug-in library: it is a Windows program, not a DLL";
                switch (U16(b, at + 4)) {
                case 0x014C: return "a 32-bit Windows DLL (x86)";
                case 0x8664: return "a 64-bit Windows DLL (x86-64)";
                case 0xAA64: return "a 64-bit Windows DLL (ARM64)";
                }
                return "a Windows DLL for another processor";
            }
            if (n >= 8) {
                long magic = U32(b, 0);
                if (magic == 0xBEBAFECAL) return "a universal macOS library";
                if (magic == 0xFEEDFACEL || magic == 0xFEEDFACFL) {
                    switch (U32(b, 4)) {
                    case 7: return MacName(HostMachine.X86);
                    case 0x01000007: return MacName(HostMachine.X64);
                    case 12: return MacName(HostMachine.Arm);
                    case 0x0100000C: return MacName(HostMachine.Arm64);
                    }
                    return MacName(HostMachine.Unknown);
                }
            }
            return null;
        }
    }

    /// <summary>The running process: which system and processor, so the right file is loaded.</summary>
    internal static class HostProcess {
        [DllImport("libc.so.6", EntryPoint = "uname")]
        static extern int UnameGlibc(IntPtr buffer);
        [DllImport("libc", EntryPoint = "uname")]
        static extern int UnameLibc(IntPtr buffer);

        // glibc by its own name first: on some runtimes "libc" finds only a linker script.
        static int Uname(IntPtr buffer) {
            try {
                return UnameGlibc(buffer);
            } catch (DllNotFoundException) {
                return UnameLibc(buffer);
            } catch (EntryPointNotFoundException) {
                return UnameLibc(buffer);
            }
        }

        internal static HostSystem System() {
            if (Path.DirectorySeparatorChar == '\\') return IntPtr.Size == 8 ? HostSystem.Windows64 : HostSystem.Windows32;
            string sys = UnameField(0);
            if (sys == "Darwin") return HostSystem.MacOS;
            if (sys == "Linux") return HostSystem.Linux;
            if (sys == null && Directory.Exists("/System/Library/CoreServices")) return HostSystem.MacOS;
            return sys == null ? HostSystem.Linux : HostSystem.Unknown;
        }

        internal static HostMachine Machine() {
            string m;
            if (Path.DirectorySeparatorChar == '\\') {
                m = Environment.GetEnvironmentVariable("PROCESSOR_ARCHITECTURE") ?? "";
                m = m.ToUpperInvariant();
                if (m == "AMD64") return IntPtr.Size == 8 ? HostMachine.X64 : HostMachine.X86;
                if (m == "X86") return HostMachine.X86;
                if (m == "ARM64") return IntPtr.Size == 8 ? HostMachine.Arm64 : HostMachine.Unknown;
                return HostMachine.Unknown;
            }
            m = UnameField(4) ?? "";
            if (m == "x86_64" || m == "amd64") return IntPtr.Size == 8 ? HostMachine.X64 : HostMachine.X86;
            if (m == "i386" || m == "i686") return HostMachine.X86;
            if (m == "aarch64" || m == "arm64") return IntPtr.Size == 8 ? HostMachine.Arm64 : HostMachine.Arm;
            if (m.StartsWith("arm")) return HostMachine.Arm;
            return HostMachine.Unknown;
        }

        // One field of uname's record: 0 the system's name, 4 the machine. Linux's fields
        // are 65 bytes each, macOS's 256; the record is read in either layout.
        static string UnameField(int field) {
            IntPtr buf = Marshal.AllocHGlobal(8192);
            try {
                for (int i = 0; i < 8192; ++i) Marshal.WriteByte(buf, i, 0);
                if (Uname(buf) != 0) return null;
                string sys = Marshal.PtrToStringAnsi(buf);
                int width = sys == "Darwin" ? 256 : 65;
                return Marshal.PtrToStringAnsi(new IntPtr(buf.ToInt64() + field * width));
            } catch (Exception) {
                return null;
            } finally {
                Marshal.FreeHGlobal(buf);
            }
        }
    }

    /// <summary>A library loaded by absolute path with the platform's own loader.</summary>
    internal sealed class DynamicLibrary {
        IntPtr handle;
        readonly HostSystem system;

        DynamicLibrary(IntPtr handle, HostSystem system) { this.handle = handle; this.system = system; }

        internal static DynamicLibrary Open(string path, HostSystem system, out string error) {
            error = null;
            if (!Path.IsPathRooted(path)) {
                error = "not an absolute path";
                return null;
            }
            IntPtr h;
            try {
                switch (system) {
                case HostSystem.Windows32:
                case HostSystem.Windows64:
                    h = Kernel32.LoadLibraryW(path);
                    if (h == IntPtr.Zero) error = "LoadLibrary failed with error " + Marshal.GetLastWin32Error();
                    break;
                case HostSystem.MacOS:
                    h = MacDl.dlopen(path, MacDl.RTLD_NOW | MacDl.RTLD_LOCAL);
                    if (h == IntPtr.Zero) error = Marshal.PtrToStringAnsi(MacDl.dlerror());
                    break;
                default:
                    h = Posix.Open(path, out error);
                    break;
                }
            } catch (Exception e) {
                error = "the system loader could not be reached: " + e.Message;
                return null;
            }
            return h == IntPtr.Zero ? null : new DynamicLibrary(h, system);
        }

        internal IntPtr Symbol(string name) {
            if (handle == IntPtr.Zero) return IntPtr.Zero;
            switch (system) {
            case HostSystem.Windows32:
            case HostSystem.Windows64: return Kernel32.GetProcAddress(handle, name);
            case HostSystem.MacOS: return MacDl.dlsym(handle, name);
            default: return Posix.Symbol(handle, name);
            }
        }

        internal void Close() {
            if (handle == IntPtr.Zero) return;
            switch (system) {
            case HostSystem.Windows32:
            case HostSystem.Windows64: Kernel32.FreeLibrary(handle); break;
            case HostSystem.MacOS: MacDl.dlclose(handle); break;
            default: Posix.Close(handle); break;
            }
            handle = IntPtr.Zero;
        }
    }

    static class Kernel32 {
        [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
        internal static extern IntPtr LoadLibraryW(string path);
        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
        internal static extern IntPtr GetProcAddress(IntPtr module, string name);
        [DllImport("kernel32.dll")]
        internal static extern bool FreeLibrary(IntPtr module);
    }

    static class MacDl {
        internal const int RTLD_NOW = 2, RTLD_LOCAL = 4;
        [DllImport("/usr/lib/libSystem.dylib")] internal static extern IntPtr dlopen(string path, int mode);
        [DllImport("/usr/lib/libSystem.dylib")] internal static extern IntPtr dlsym(IntPtr handle, string name);
        [DllImport("/usr/lib/libSystem.dylib")] internal static extern int dlclose(IntPtr handle);
        [DllImport("/usr/lib/libSystem.dylib")] internal static extern IntPtr dlerror();
    }

    // Linux: the loader's functions live in libdl.so.2 (in libc.so.6 itself on newer systems).
    static class Posix {
        internal const int RTLD_NOW = 2, RTLD_LOCAL = 0, RTLD_NOLOAD = 4;

        static class Dl {
            [DllImport("libdl.so.2")] internal static extern IntPtr dlopen(string path, int mode);
            [DllImport("libdl.so.2")] internal static extern IntPtr dlsym(IntPtr handle, string name);
            [DllImport("libdl.so.2")] internal static extern int dlclose(IntPtr handle);
            [DllImport("libdl.so.2")] internal static extern IntPtr dlerror();
        }

        static class C {
            [DllImport("libc.so.6")] internal static extern IntPtr dlopen(string path, int mode);
            [DllImport("libc.so.6")] internal static extern IntPtr dlsym(IntPtr handle, string name);
            [DllImport("libc.so.6")] internal static extern int dlclose(IntPtr handle);
            [DllImport("libc.so.6")] internal static extern IntPtr dlerror();
        }

        static bool useLibc;

        internal static IntPtr Open(string path, out string error) { return OpenMode(path, RTLD_NOW | RTLD_LOCAL, out error); }

        /// <summary>dlopen with the given mode; the error text when it fails.</summary>
        internal static IntPtr OpenMode(string path, int mode, out string error) {
            IntPtr h;
            if (!useLibc) {
                try {
                    h = Dl.dlopen(path, mode);
                    error = h == IntPtr.Zero ? Marshal.PtrToStringAnsi(Dl.dlerror()) : null;
                    return h;
                } catch (DllNotFoundException) {
                    useLibc = true;
                } catch (EntryPointNotFoundException) {
                    useLibc = true;
                }
            }
            h = C.dlopen(path, mode);
            error = h == IntPtr.Zero ? Marshal.PtrToStringAnsi(C.dlerror()) : null;
            return h;
        }

        internal static IntPtr Symbol(IntPtr h, string name) { return useLibc ? C.dlsym(h, name) : Dl.dlsym(h, name); }

        internal static void Close(IntPtr h) {
            if (useLibc) C.dlclose(h);
            else Dl.dlclose(h);
        }
    }
}
