// LibraryChoice.cs — which native library file each simulator process loads, and the
// system and processor of the running process that decide it.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tavrel.Adapter {

    /// <summary>The operating system and word size of the simulator's process.</summary>
    internal enum HostSystem { Windows32, Windows64, Linux, MacOS, Unknown }

    /// <summary>Processor of the simulator's process, as far as the adapter can tell.</summary>
    internal enum HostMachine { X86, X64, Arm, Arm64, Unknown }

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
}
