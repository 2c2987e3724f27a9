// NativePlugin.cs — the native Tavrel library seen from the adapter: opening the file
// the running process needs, after its header check, by absolute path with its
// sixteen exports, as the classic loader does.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tavrel.Adapter {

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
            // Only a regular file is opened: a FIFO would hold the simulator in the open
            // for good, and the system loader would wait on it too.
            string kind = FileKind.NotRegular(path, system);
            if (kind != null) {
                failure = path + " is not a plug-in library: it is " + kind + ", not a file";
                return null;
            }
            byte[] file;
            try {
                file = ReadWhole(path);
            } catch (Exception e) {
                failure = path + " cannot be read: " + e.Message;
                return null;
            }
            if (file == null) {
                failure = path + " is not a plug-in library: it is larger than any library (" + MaxLibraryBytes / (1 << 20) + " MiB)";
                return null;
            }
            // The header first (the right kind of library), then whether the file holds
            // everything its headers name: the loader would take a cut-short copy apart.
            string wrong = LibraryHeader.CheckHeader(file, Math.Min(file.Length, HeadSize), system, machine) ??
                           LibraryHeader.CheckSegments(file);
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

        // The part of the file's start every header the kind check reads lies in.
        const int HeadSize = 4096;
        // A library larger than this is none of ours (Tavrel is well under 1 MiB).
        const long MaxLibraryBytes = 256L << 20;

        // The whole file (a regular one, checked before), for the header and segment
        // checks; null when it is larger than any library.
        static byte[] ReadWhole(string path) {
            using (var f = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite)) {
                if (f.Length > MaxLibraryBytes) return null;
                var buf = new byte[f.Length];
                int n = 0, got;
                while (n < buf.Length && (got = f.Read(buf, n, buf.Length - n)) > 0) n += got;
                if (n == buf.Length) return buf;
                var read = new byte[n];
                Array.Copy(buf, read, n);
                return read;
            }
        }
    }
}
