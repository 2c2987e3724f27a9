// drive_trace.h — one fixed drive with every system switched on, the same on every
// build: each frame prints the handles and a checksum of the panel and sound
// arrays, so the Linux library and both Windows DLLs can be compared line by line.

#pragma once

#include <cstdint>
#include <cstdio>

#include "host_abi.h"

// The configuration every trace runs with.
inline const char kTraceConfig[] =
    "; every system on, indices spread over the panel\r\n"
    "system=1\r\nawsindicator=10\r\nawswarningsound=10\r\nawsclearsound=11\r\n"
    "tpwsindicator=11,500\r\ntpwsindicator2=12\r\ntpwsindicator3=13\r\ntpwswarningsound=12\r\n"
    "startuptest=1\r\n"
    "overspeedcontrol=1\r\nwarningspeed=60\r\noverspeed=70\r\nsafespeed=50\r\n"
    "overspeedindicator=14\r\noverspeedalarm=13\r\n"
    "vigilance=1\r\nvigilancelamp=15\r\nvigilancealarm=14\r\nvigilanceinterval=20000\r\n"
    "powergapbehaviour=1\r\npowerpickuppoints=5,15\r\npowerindicator=16\r\n"
    "doorpowerlock=1\r\ndoorapplybrake=1\r\n"
    "tractioninterlock=1\r\nneutralrvrbrake=1\r\nreversercontrol=1\r\n"
    "reverserindex=17\r\neffectivervrindex=18\r\n"
    "reminderindicator=19\r\nreminderkey=9\r\n"
    "wiperindex=20\r\nwiperrate=800\r\nwipersound=15\r\ndropstartindex=100\r\nnumberofdrops=40\r\n"
    "dropsound=16,17\r\nwiperindicator=21\r\n"
    "travelmetermode=0\r\ntravelmeter100=22\r\ntravelmeter10=23\r\ntravelmeter1=24\r\n"
    "travelmeter01=25\r\ntravelmeter001=26\r\n"
    "traction=1\r\nautomatic=10\r\nautomaticindicator=27\r\nammeter=28\r\nammetervalues=0,100,200,300,400,500\r\n"
    "fuelconsumption=1,2,3,4,5,6\r\nfuelcapacity=100000\r\nfuelstartamount=90000\r\nfuelindicator=29\r\n"
    "gearratios=20,40,60,80\r\ngearfadeinrange=5,5,5,5\r\ngearfadeoutrange=5,5,5,5\r\n"
    "gearindicator=30\r\ngearchangesound=18,19\r\ntachometer=31\r\n"
    "heatingpart=0,1,2,3,4,5\r\nheatingrate=1000\r\noverheatwarn=80\r\noverheat=95\r\n"
    "overheatresult=1\r\nthermometer=32\r\noverheatindicator=33\r\noverheatalarm=20\r\n"
    "doorindicator=34\r\nklaxonindicator=35,500\r\ngearloopsound=21\r\nfuelfillindicator=36\r\n"
    "customindicators=37,11,38,12\r\n"
    "pzb90=1\r\npzb90bluelamp=39\r\npzb90yellowlamp=40\r\npzb90redlamp=41\r\npzb90key=1\r\npzb90sound=22\r\n"
    "cabmode=3,42,43\r\n";

inline uint32_t Checksum(const int* a) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < 256; ++i) {
        h ^= static_cast<uint32_t>(a[i]);
        h *= 16777619u;
    }
    return h;
}

// Runs the drive on an already loaded library and prints one line per frame.
inline void RunTrace(const AtsExports& e, std::FILE* out) {
    static int panel[256];
    static int sound[256];
    e.Load();
    e.SetVehicleSpec(ATS_VEHICLESPEC{8, 5, 0, 0, 6});
    e.Initialize(0);
    double location = 1000.0;
    int time = 36000000;
    float speed = 0.0f;
    for (int frame = 0; frame < 3000; ++frame) {
        // The driver's script: release, power up, run, beacons, coast, brake.
        switch (frame) {
            case 5: e.KeyDown(0); e.KeyUp(0); break;
            case 10: e.SetReverser(1); break;
            case 12: e.SetBrake(0); break;
            case 15: e.SetPower(3); break;
            case 40: e.SetPower(5); break;
            case 200: e.SetBeaconData(ATS_BEACONDATA{kBeaconAwsSignal, 0, 0.0f, 0}); break;
            case 230: e.KeyDown(0); e.KeyUp(0); break;
            case 300: e.SetBeaconData(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, 60}); break;
            case 320: e.KeyDown(5); break;
            case 400: e.SetBeaconData(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 30}); break;
            case 500: e.HornBlow(0); break;
            case 600: e.KeyDown(2); break;
            case 700: e.SetBeaconData(ATS_BEACONDATA{kBeaconPzb, 0, 0.0f, 0}); break;
            case 720: e.KeyDown(1); break;
            case 900: e.KeyDown(3); break;
            case 1200: e.SetPower(0); break;
            case 1500: e.SetBrake(4); break;
            case 1800: e.KeyDown(6); break;
            case 2000: e.SetBrake(8); break;
            case 2400: e.DoorOpen(); break;
            case 2600: e.DoorClose(); break;
            case 2700: e.SetBrake(0); e.SetPower(2); break;
        }
        ATS_VEHICLESTATE s{};
        s.Location = location;
        s.Speed = speed;
        s.Time = time;
        ATS_HANDLES h = e.Elapse(s, panel, sound);
        std::fprintf(out, "%d %d %d %d %d %08x %08x\n", frame, h.Brake, h.Power, h.Reverser, h.ConstantSpeed,
                     static_cast<unsigned>(Checksum(panel)), static_cast<unsigned>(Checksum(sound)));
        // A crude train: power accelerates, brake decelerates.
        float accel = 0.02f * static_cast<float>(h.Power) - 0.05f * static_cast<float>(h.Brake);
        speed += accel;
        if (speed < 0.0f) speed = 0.0f;
        location += static_cast<double>(speed) / 3.6 * 0.05;
        time += 50;
        // The simulator turns a "play once" into "continue" after each frame.
        for (int& v : sound)
            if (v == 1) v = 2;
    }
    e.Dispose();
}
