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
            byte[] head;
            try {
                head = ReadHead(path);
            } catch (Exception e) {
                failure = path + " cannot be read: " + e.Message;
                return null;
            }
            string wrong = LibraryHeader.CheckHeader(head, head.Length, system, machine);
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
}
