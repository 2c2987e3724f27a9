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

        /// <summary>
        /// Null when the file holds every segment and section its ELF or PE headers name
        /// (a Mach-O file is left to the loader); else why not, as words that follow the
        /// file's path. Run after CheckHeader has found a library of the right kind.
        /// </summary>
        internal static string CheckSegments(byte[] b) {
            long n = b.Length;
            long end = 0;   // the furthest byte the headers name
            if (n >= 20 && b[0] == 0x7F && b[1] == (byte)'E' && b[2] == (byte)'L' && b[3] == (byte)'F') {
                bool wide = b[4] == 2;
                if (n < (wide ? 64 : 52)) return CutShort(n, wide ? 64 : 52);
                long phoff = wide ? U64(b, 0x20) : U32(b, 0x1C), shoff = wide ? U64(b, 0x28) : U32(b, 0x20);
                int phentsize = U16(b, wide ? 0x36 : 0x2A), phnum = U16(b, wide ? 0x38 : 0x2C);
                int shentsize = U16(b, wide ? 0x3A : 0x2E), shnum = U16(b, wide ? 0x3C : 0x30);
                if (phoff < 0 || phoff + (long)phentsize * phnum > n) return CutShort(n, phoff + (long)phentsize * phnum);
                for (int i = 0; i < phnum; ++i) {
                    int at = (int)(phoff + (long)i * phentsize);
                    if (phentsize < (wide ? 40 : 20)) break;
                    long offset = wide ? U64(b, at + 8) : U32(b, at + 4), size = wide ? U64(b, at + 32) : U32(b, at + 16);
                    if (offset < 0 || size < 0) return CutShort(n, long.MaxValue);
                    end = Math.Max(end, offset + size);
                }
                if (shoff != 0 && shnum != 0) {
                    if (shoff < 0 || shoff + (long)shentsize * shnum > n) return CutShort(n, shoff + (long)shentsize * shnum);
                    for (int i = 0; i < shnum && shentsize >= (wide ? 40 : 24); ++i) {
                        int at = (int)(shoff + (long)i * shentsize);
                        if (U32(b, at + 4) == 8) continue;   // a section that takes no room in the file
                        long offset = wide ? U64(b, at + 0x18) : U32(b, at + 0x10), size = wide ? U64(b, at + 0x20) : U32(b, at + 0x14);
                        if (offset < 0 || size < 0) return CutShort(n, long.MaxValue);
                        end = Math.Max(end, offset + size);
                    }
                }
            } else if (n >= 0x40 && b[0] == (byte)'M' && b[1] == (byte)'Z') {
                long pe = U32(b, 0x3C);
                if (pe + 24 > n) return CutShort(n, pe + 24);
                int sections = U16(b, (int)pe + 6), optional = U16(b, (int)pe + 20);
                long table = pe + 24 + optional;
                if (table + 40L * sections > n) return CutShort(n, table + 40L * sections);
                for (int i = 0; i < sections; ++i) {
                    int at = (int)(table + 40L * i);
                    long size = U32(b, at + 16), offset = U32(b, at + 20);
                    if (size > 0) end = Math.Max(end, offset + size);
                }
            }
            return end > n ? CutShort(n, end) : null;
        }

        static string CutShort(long length, long needed) {
            return "is cut short: the file ends after " + length + " bytes, but its headers name " +
                   (needed == long.MaxValue ? "parts beyond any file" : "parts up to byte " + needed) +
                   " (a copy broken off?)";
        }

        static long U64(byte[] b, int at) {
            ulong v = 0;
            for (int k = 7; k >= 0; --k) v = (v << 8) | b[at + k];
            return v > long.MaxValue ? -1 : (long)v;
        }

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
