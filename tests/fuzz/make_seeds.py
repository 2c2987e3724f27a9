#!/usr/bin/env python3
"""make_seeds.py — writes the seed inputs of the host-call target into
corpus/host_calls/, in the encoding host_calls_fuzz.cpp and byte_reader.h decode:
byte 0 picks the configuration (sorted corpus/config/*.cfg), then one opcode byte
per call followed by its arguments; and those of the drive target into
corpus/drive/, in the encoding of drive_fuzz.cpp. Run it again after changing
either encoding."""
import os, re, struct

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIGS = sorted(f for f in os.listdir(os.path.join(HERE, 'corpus', 'config')) if f.endswith('.cfg'))
OUT = os.path.join(HERE, 'corpus', 'host_calls')

LOAD, DISPOSE, VERSION, VEHICLE, INIT, ELAPSE = 0, 1, 2, 3, 4, 5
POWER, BRAKE, REVERSER, KEYDOWN, KEYUP, HORN = 8, 9, 10, 11, 12, 13
DOOROPEN, DOORCLOSE, SIGNAL, BEACON, RUN = 14, 15, 16, 17, 18

def host_facts():
    """The beacon types in the table's order and their named numbers, read out of
    the rows of plugin/beacon_table.h."""
    with open(os.path.join(HERE, '..', '..', 'plugin', 'beacon_table.h')) as f:
        text = f.read()
    rows = re.findall(r'TAVREL_BEACON\((kBeacon\w+), (-?\d+),', text)
    return [int(n) for _, n in rows], {c: int(n) for c, n in rows}

# The beacon types in the order of the table, as byte_reader.h picks them.
BEACONS, B = host_facts()

def i(v):
    """An Int(): small values in one byte, anything else as raw bits."""
    if -2 <= v <= 13:
        return bytes([v + 2])
    return bytes([255]) + struct.pack('<i', v)

def speed_raw(f):
    return bytes([255]) + struct.pack('<f', f)

def vehicle(b, p):
    return bytes([VEHICLE]) + i(b) + i(p) + i(0) + i(0) + i(1)

def elapse(time_byte=16, speed=b'\x40', loc=b'\x00', slots=b'\x00\x00'):
    return bytes([ELAPSE]) + slots + bytes([time_byte]) + speed + loc

def run(count, step_byte, target):
    """A Run of `count` frames: 1..16 as count - 1, more in steps of four."""
    c = count - 1 if count <= 16 else 191 + min((count + 3) // 4, 64)
    return bytes([RUN, c, step_byte]) + target

def beacon(type_, optional, signal=0):
    return bytes([BEACON, BEACONS.index(type_)]) + i(signal) + bytes([190]) + i(optional)

def start(cfg):
    return bytes([cfg, LOAD]) + vehicle(8, 5) + bytes([INIT]) + i(0) + elapse(0)

def drive(cfg):
    s = start(cfg)
    s += bytes([REVERSER]) + i(1) + bytes([BRAKE]) + i(0) + bytes([POWER]) + i(3)
    s += run(120, 4, speed_raw(80.0))
    for t, opt in [(B['kBeaconAwsSignal'], 0), (B['kBeaconAwsWarning'], 0), (B['kBeaconTpwsDangerSensor'], 0),
                   (B['kBeaconTpwsTrainStop'], 0), (B['kBeaconTpwsSpeedSensor'], 0), (B['kBeaconPowerGap'], 60),
                   (B['kBeaconRain'], 50), (B['kBeaconRefuel'], 0), (B['kBeaconPzb'], 0), (B['kBeaconPzbInfo'], 0),
                   (B['kBeaconDoorSide'], 1), (B['kBeaconRefuel'], 0)]:
        s += beacon(t, opt) + run(30, 4, speed_raw(80.0))
    for k in range(14):
        s += bytes([KEYDOWN]) + i(k) + elapse() + bytes([KEYUP]) + i(k)
    s += bytes([HORN]) + i(0) + bytes([HORN]) + i(1)
    s += bytes([POWER]) + i(0) + bytes([BRAKE]) + i(8) + run(200, 4, speed_raw(0.0))
    s += bytes([DOOROPEN]) + run(50, 9, speed_raw(0.0)) + bytes([DOORCLOSE])
    s += bytes([REVERSER]) + i(0) + run(255, 49, speed_raw(0.0))   # long stand: timers expire
    s += bytes([INIT]) + i(1) + elapse() + bytes([DISPOSE])
    return s

def hostile(cfg):
    s = bytes([cfg, KEYDOWN]) + i(0) + elapse() + bytes([INIT]) + i(0)   # before Load
    s += bytes([LOAD]) + vehicle(-5, -3) + bytes([INIT]) + i(1) + elapse()
    s += vehicle(2147483647, 2147483647) + bytes([INIT]) + i(2) + elapse()
    s += bytes([DOOROPEN]) + vehicle(8, 5) + bytes([INIT]) + i(-2147483648)
    s += bytes([POWER]) + i(2147483647) + bytes([BRAKE]) + i(-1) + bytes([REVERSER]) + i(2)
    s += elapse(speed=bytes([128])) + elapse(speed=bytes([130])) + elapse(loc=bytes([160]))
    s += elapse(time_byte=176) + elapse(time_byte=10) + elapse(time_byte=165)   # wrap, jump back
    s += elapse(slots=bytes([225, 226])) + elapse(slots=bytes([227, 224])) + elapse(slots=bytes([226, 226]))
    s += beacon(20, 2147483647) + beacon(20, -2147483648) + beacon(21, 255) + beacon(23, 257)
    s += run(100, 255, speed_raw(float('nan')))
    s += bytes([DISPOSE]) + bytes([KEYDOWN]) + i(5) + elapse() + bytes([BEACON, 0]) + i(0) + bytes([0]) + i(5)
    s += bytes([DISPOSE, DISPOSE, VERSION])
    return s

# The drive target's steps (drive_fuzz.cpp).
D_BRAKE, D_REVERSER, D_POWER = 112, 113, 114
D_KEYDOWN, D_KEYUP, D_BEACON, D_HORN, D_SIGNAL = 144, 164, 184, 208, 214
D_DOORS, D_STOP, D_JUMP, D_START, D_BACK = 220, 232, 240, 248, 252

def d_frames(count, dt):
    """`count` (1..16) frames of `dt` (10..100) ms."""
    return bytes([count - 1, dt - 10])

def d_drive(cfg, train, mode, stations):
    """A drive with the standard train: away, through a beacon of each type with
    the keys the configuration names pressed on the way, a stop with the doors,
    `stations` times, a jump and a new start between."""
    s = bytes([cfg, train, mode])
    for n in range(stations):
        s += bytes([D_BRAKE, 0, D_REVERSER, 2, D_POWER, 3])
        for k, t in enumerate(range(len(BEACONS))):
            s += d_frames(16, 50) + bytes([D_BEACON, t, k % 6, 50, (k * 37) % 240])
            s += bytes([D_KEYDOWN, k]) + d_frames(4, 40) + bytes([D_KEYUP, k])
        s += bytes([D_HORN, n % 3, D_SIGNAL, n % 6, D_POWER, 0]) + d_frames(16, 100)
        s += bytes([D_STOP, D_DOORS, 20]) + d_frames(16, 100) * 4
        s += bytes([D_JUMP, 30, 10, D_BACK, 3]) + d_frames(8, 20)
        s += bytes([D_START, n % 3])
    return s

def main():
    drive_out = os.path.join(HERE, 'corpus', 'drive')
    os.makedirs(drive_out, exist_ok=True)
    drive_configs = CONFIGS + sorted(
        os.path.relpath(p, HERE) for p in
        [os.path.join(HERE, '..', '..', 'examples', d, 'Tavrel.cfg') for d in
         os.listdir(os.path.join(HERE, '..', '..', 'examples'))] +
        [os.path.join(HERE, '..', 'soak', f) for f in os.listdir(os.path.join(HERE, '..', 'soak'))
         if f.endswith('.cfg')]
        if os.path.isfile(p))
    for n in range(len(drive_configs)):
        with open(os.path.join(drive_out, f'drive_{n:02d}'), 'wb') as f:
            f.write(d_drive(n, 7 + 9 * 4, n % 3, 2))   # 8 brake and 5 power notches
    os.makedirs(OUT, exist_ok=True)
    for n, name in enumerate(CONFIGS):
        stem = name[:-4]
        with open(os.path.join(OUT, f'drive_{stem}'), 'wb') as f:
            f.write(drive(n))
        with open(os.path.join(OUT, f'hostile_{stem}'), 'wb') as f:
            f.write(hostile(n))
    inline = b'vigilance=1\nvigilanceinterval=100\nvigilancedelay1=0\nvigilancedelay2=0\n'
    with open(os.path.join(OUT, 'inline_config'), 'wb') as f:
        f.write(bytes([len(CONFIGS)]) + struct.pack('<H', len(inline)) + inline + drive(0)[1:])

if __name__ == '__main__':
    main()
