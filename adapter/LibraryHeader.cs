// LibraryHeader.cs — whether a file is a library the running process can load, from
// its ELF, PE or Mach-O header: pure functions, so the check is tested on every
// system.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tavrel.Adapter {

    internal static class LibraryHeader {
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
            return ok ? null : "is the wrong architecture: it is " + found + ", and " + LibraryChoice.Describe(system) +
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
}
