// DynamicLibrary.cs — the platform calls of the adapter: a library loaded by absolute
// path with the system's own loader (LoadLibraryW, dlopen), its symbols, and freeing it.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tavrel.Adapter {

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

    /// <summary>What kind of file a path names, asked without opening it (a FIFO's open waits for a writer).</summary>
    internal static class FileKind {
        // statx's record is laid out alike on every Linux processor: stx_mode at byte 28.
        const int AtCurrentFolder = -100, StatxType = 1, ModeAt = 28, RecordSize = 256;
        const int TypeMask = 0xF000, Regular = 0x8000, Fifo = 0x1000, Character = 0x2000, Block = 0x6000, Socket = 0xC000;

        [DllImport("libc.so.6", SetLastError = true)]
        static extern int statx(int folder, string path, int flags, int mask, byte[] record);

        /// <summary>Null for a regular file (or one whose kind cannot be asked); else what it is, as words ("a FIFO").</summary>
        internal static string NotRegular(string path, HostSystem system) {
            if (system != HostSystem.Linux) return null;   // elsewhere the open does not wait
            var record = new byte[RecordSize];
            try {
                if (statx(AtCurrentFolder, path, 0, StatxType, record) != 0) return null;
            } catch (Exception) {
                return null;   // a C library without statx: the open decides
            }
            int mode = record[ModeAt] | (record[ModeAt + 1] << 8);
            switch (mode & TypeMask) {
            case Regular: return null;
            case Fifo: return "a FIFO (a named pipe)";
            case Character: return "a character device";
            case Block: return "a block device";
            case Socket: return "a socket";
            }
            return "no regular file";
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
