#!/usr/bin/env python3
# footprint.py — resident size of a loaded plug-in: stages the Linux Tavrel.dll in a
# train folder beside a Tavrel.cfg, loads it in this process, starts a train and
# drives frames, then sums the resident pages of the library's own mappings
# (/proc/self/smaps) and reports the process's resident size before and after.
#   scripts/footprint.py [Tavrel.dll] [Tavrel.cfg] [frames]
import ctypes, os, shutil, sys, tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
lib = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/linux/plugin/Tavrel.dll")
cfg = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "tests/soak/soak_diesel.cfg")
frames = int(sys.argv[3]) if len(sys.argv) > 3 else 15000

class Vehicle(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ("BrakeNotches", "PowerNotches", "AtsNotch", "B67Notch", "Cars")]
class State(ctypes.Structure):
    _fields_ = [("Location", ctypes.c_double), ("Speed", ctypes.c_float), ("Time", ctypes.c_int)] + \
               [(n, ctypes.c_float) for n in ("Bc", "Mr", "Er", "Bp", "Sap", "Current")]
class Handles(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ("Brake", "Power", "Reverser", "ConstantSpeed")]

def rss_kib():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))

def mapping_kib(path):
    total, mine = {"Rss": 0, "Size": 0}, False
    with open("/proc/self/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                mine = len(fields) >= 6 and fields[-1] == path
            elif mine and fields[0].rstrip(":") in total:
                total[fields[0].rstrip(":")] += int(fields[1])
    return total

folder = tempfile.mkdtemp(prefix="tavrel-footprint-")
try:
    staged = os.path.join(folder, "Tavrel.dll")
    shutil.copy(lib, staged)
    shutil.copy(cfg, os.path.join(folder, "Tavrel.cfg"))
    before = rss_kib()
    dll = ctypes.CDLL(staged)
    dll.Elapse.restype = Handles
    dll.Elapse.argtypes = [State, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    panel, sound = (ctypes.c_int * 256)(), (ctypes.c_int * 256)()
    dll.Load()
    dll.SetVehicleSpec(Vehicle(8, 5, 0, 0, 6))
    dll.Initialize(0)
    dll.SetReverser(1)
    dll.SetBrake(0)
    dll.SetPower(3)
    s = State()
    for f in range(frames):
        s.Time = 1000 + 20 * f
        s.Speed = float(f % 3000) / 40.0
        s.Location += s.Speed / 3.6 * 0.02
        dll.Elapse(s, panel, sound)
    m = mapping_kib(staged)
    print(f"Tavrel.dll mapped {m['Size']} KiB, resident {m['Rss']} KiB after a train start and {frames} frames")
    print(f"process resident size {before} KiB before loading, {rss_kib()} KiB after")
finally:
    shutil.rmtree(folder, ignore_errors=True)
