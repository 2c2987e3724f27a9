// busy_drive.h — a long, repeatable drive with every system switched on and acting,
// for the allocation test, the benchmarks and the instruction counts: a diesel or a
// steam train that starts, runs up to 80 km/h, brakes back to a stop and stands,
// once a minute, passing AWS, TPWS, PZB90, rain and (optionally) power-gap beacons,
// with the driver answering every warning in time.

#pragma once

#include <cstdint>
#include <string>

#include "host_abi.h"

namespace busy {

// Panel and sound indices spread over the arrays; every system switched on.
inline const char kCommonConfig[] =
    "; every system on\r\n"
    "system=2\r\nawsindicator=10\r\nawswarningsound=10\r\nawsclearsound=11\r\n"
    "tpwsindicator=11,500\r\ntpwsindicator2=12\r\ntpwsindicator3=13\r\ntpwswarningsound=12\r\n"
    "tpwsoverridekey=7\r\nstartuptest=2\r\n"
    "overspeedcontrol=1\r\nwarningspeed=60\r\noverspeed=70\r\nsafespeed=50\r\n"
    "overspeedindicator=14\r\noverspeedalarm=13\r\n"
    "vigilance=1\r\nvigilancelamp=15\r\nvigilancealarm=14\r\nvigilanceinterval=20000\r\n"
    "vigilanceinactivespeed=5\r\nvigilanceautorelease=1\r\n"
    "powergapbehaviour=1\r\npowerpickuppoints=5,15\r\npowerindicator=16\r\n"
    "doorpowerlock=1\r\ndoorapplybrake=1\r\n"
    "tractioninterlock=1\r\nneutralrvrbrake=1\r\nreversercontrol=1\r\n"
    "reverserindex=17\r\neffectivervrindex=18\r\n"
    "reminderindicator=19\r\nreminderkey=9\r\n"
    "wiperindex=20\r\nwiperrate=800\r\nwipersound=15,1\r\ndropstartindex=100\r\nnumberofdrops=40\r\n"
    "dropsound=16,3\r\nwiperindicator=21\r\n"
    "travelmetermode=0\r\ntravelmeter100=22\r\ntravelmeter10=23\r\ntravelmeter1=24\r\n"
    "travelmeter01=25\r\ntravelmeter001=26\r\n"
    "automatic=10\r\nautomaticindicator=27\r\nammeter=28\r\nammetervalues=0,100,200,300,400,500\r\n"
    "fuelcapacity=100000\r\nfuelstartamount=90000\r\nfuelfillspeed=500\r\nfuelindicator=29\r\n"
    "fuelfillindicator=36\r\n"
    "heatingrate=-2,1,2,3,4,5\r\noverheatwarn=800\r\noverheat=950\r\n"
    "overheatresult=1\r\nthermometer=32\r\noverheatindicator=33\r\noverheatalarm=20\r\n"
    "doorindicator=34\r\nklaxonindicator=35,500\r\n"
    "customindicators=13,37,14,38\r\n"
    "pzb90=1\r\npzb90bluelamp=39,250\r\npzb90yellowlamp=40\r\npzb90redlamp=41\r\npzb90key=1\r\n"
    "pzb90sound=22\r\n"
    "speedselectorkey=11\r\nspeedselectorspeeds=0,30,50,70,90,110\r\n"
    "cabmode=15,42,43\r\n";

// A diesel with a four-speed automatic gearbox, fuel use and load heating.
inline const char kDieselConfig[] =
    "traction=2\r\nfuelconsumption=1,2,3,4,5,6\r\n"
    "gearratios=40,20,13,10\r\ngearfadeinrange=200,150,120,100\r\ngearfadeoutrange=100,100,100,100\r\n"
    "gearindicator=30\r\ngearchangesound=18,19\r\ntachometer=31\r\ngearloopsound=21,800\r\n"
    "heatingpart=2\r\n";

// A steam engine with automatic cutoff and injector, every gauge shown.
inline const char kSteamConfig[] =
    "traction=1\r\ncutoffindicator=44\r\nboilerpressureindicator=45\r\nboilerwaterlevelindicator=46\r\n"
    "injectorindicator=47\r\ninjectortogglekey=12\r\nboilerwatertosteamrate=3000\r\nheatingpart=1\r\n";

enum class Train { diesel, steam };

inline std::string Config(Train t) {
    return std::string(kCommonConfig) + (t == Train::diesel ? kDieselConfig : kSteamConfig);
}

constexpr int kFrameMs = 20;                  // 50 frames a second
constexpr int kCycleFrames = 60 * 1000 / kFrameMs;   // one run of the script per minute
constexpr int32_t kStartTime = 36000000;      // 10:00

inline int CycleMs(long frame) { return static_cast<int>(frame % kCycleFrames) * kFrameMs; }

// Speed profile of each minute (km/h): stand 5 s, up to 80 by 25 s, down to 40 by
// 40 s, to a stop at 55 s, stand.
inline float SpeedAt(long frame) {
    double s = CycleMs(frame) / 1000.0;
    if (s < 5.0) return 0.0f;
    if (s < 25.0) return static_cast<float>((s - 5.0) * 4.0);
    if (s < 40.0) return static_cast<float>(80.0 - (s - 25.0) * 40.0 / 15.0);
    if (s < 55.0) return static_cast<float>(40.0 - (s - 40.0) * 40.0 / 15.0);
    return 0.0f;
}

// The drive's state, frame by frame; `location` advances with the speed.
struct Drive {
    explicit Drive(bool gaps = true) : gaps(gaps) {}
    bool gaps;
    double location = 1000.0;

    ATS_VEHICLESTATE State(long frame) {
        ATS_VEHICLESTATE s{};
        s.Speed = SpeedAt(frame);
        location += s.Speed / 3.6 * kFrameMs / 1000.0;
        s.Location = location;
        s.Time = static_cast<int32_t>(kStartTime + frame * kFrameMs);
        return s;
    }

    // The train start: Initialize and the driver's first moves, before frame 0.
    template <typename Host>
    void Start(Host& h) {
        h.Initialize(0);
        h.SetReverser(1);   // starts the cab test
        h.KeyDown(0);       // ends it
        h.KeyUp(0);
        h.KeyDown(5);       // wiper on (and a cutoff step on the steam engine)
        h.KeyDown(10);      // automatic gearbox or cutoff
        h.KeyDown(11);      // speed selector key held for the whole drive
        h.SetBeaconData(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, 80});   // rain
    }

    // The between-frame calls due before `frame`; returns how many were made.
    template <typename Host>
    int Events(Host& h, long frame) {
        switch (CycleMs(frame)) {
            case 1000: h.KeyDown(0); h.KeyUp(0); return 2;   // AWS / TPWS
            case 2000: h.KeyDown(1); return 1;               // PZB after the stop
            case 4000: h.SetBrake(0); return 1;
            case 4500: h.SetPower(5); return 1;
            case 8000: h.SetBeaconData(ATS_BEACONDATA{kBeaconAwsSignal, 1, 0.0f, 0}); return 1;   // AWS warning
            case 9500: h.KeyDown(0); h.KeyUp(0); return 2;                          // acknowledged
            case 12000: h.SetBeaconData(ATS_BEACONDATA{kBeaconAwsSignal, 4, 0.0f, 0}); return 1;  // AWS clear
            case 14000:
                if (!gaps) return 0;
                h.SetBeaconData(ATS_BEACONDATA{kBeaconPowerGap, 0, 0.0f, 30});   // a 30 m gap
                return 1;
            case 16000: h.SetBeaconData(ATS_BEACONDATA{kBeaconPzbInfo, 0, 0.0f, 0}); return 1;  // PZB warning
            case 17000: h.KeyDown(1); return 1;
            case 18000: h.SetBeaconData(ATS_BEACONDATA{kBeaconTpwsSpeedSensor, 0, 0.0f, 200}); return 1;  // TPWS sensor
            case 20000: h.HornBlow(0); return 1;
            case 22000: h.SetPower(4); return 1;
            case 24000: h.KeyDown(13); return 1;   // custom lamp
            case 30000: h.SetPower(5); return 1;
            case 33000: h.SetBeaconData(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, 100}); return 1;   // heavy rain
            case 35000: h.KeyDown(2); return 1;   // vigilance key
            case 38000: h.SetBeaconData(ATS_BEACONDATA{kBeaconPzb, 4, 0.0f, 0}); return 1;  // PZB clear
            case 40000: h.SetPower(0); return 1;
            case 41000: h.SetBrake(3); return 1;
            case 45000: h.SetBeaconData(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, 40}); return 1;    // light rain
            case 48000: h.KeyDown(13); return 1;
            case 50000: h.KeyDown(15); return 1;   // cab mode
            case 56000: h.SetBeaconData(ATS_BEACONDATA{kBeaconRefuel, 0, 0.0f, 0}); return 1;     // refuelling zone
            case 56500: h.DoorOpen(); return 1;
            case 58000: h.DoorClose(); return 1;
            case 59000: h.SetBeaconData(ATS_BEACONDATA{kBeaconRefuel, 0, 0.0f, 0}); return 1;     // zone left
            case 59500: h.SetBrake(8); h.SetBrake(0); return 2;
            default: return 0;
        }
    }
};

// One line per key of the option table, each with the value the busy drive gives it
// or else its default (lists with several values), plus the cab-mode entry: the
// biggest configuration file a train author writes.
inline std::string EveryKeyConfig(Train t) {
    std::string busy = Config(t);
    std::string out = "; every key\r\n";
    auto line = [&](const char* name, int def, char kind) {
        std::string key = std::string(name) + "=";
        std::size_t at = busy.find("\n" + key);
        if (at != std::string::npos) {
            std::size_t end = busy.find('\n', at + 1);
            out += busy.substr(at + 1, end - at);
        } else if (kind == 'l') {
            out += key + std::to_string(def) + ",1,2,3,4,5\r\n";
        } else {
            out += key + std::to_string(def) + "\r\n";
        }
    };
#define TAVREL_OPTION(name, def, system, kind, ...) line(#name, def, kind);
#include "option_table.h"
#undef TAVREL_OPTION
    out += "cabmode=15,42,43\r\n";
    return out;
}

// The every-key file as a carefully documented one: a comment line before each
// key, and a heading of further comment lines making it `bytes` long (10 kB: a
// commented file of a real train).
inline std::string CommentedConfig(Train t, std::size_t bytes = 10240) {
    std::string keys = EveryKeyConfig(t);
    std::string body;
    for (std::size_t at = 0; at < keys.size();) {
        std::size_t end = keys.find('\n', at);
        std::string line = keys.substr(at, end - at + 1);
        if (line[0] != ';')
            body += "; " + line.substr(0, line.find('=')) + ": set for this train, see the reference\r\n";
        body += line;
        at = end + 1;
    }
    std::string head;
    const std::string note = "; Tavrel.cfg of this train: every system it carries, tuned on the line\r\n";
    while (head.size() + note.size() + body.size() <= bytes) head += note;
    head.append(bytes > head.size() + body.size() ? bytes - head.size() - body.size() - 2 : 0, ';');
    if (bytes > head.size() + body.size()) head += "\r\n";
    return head + body;
}

}  // namespace busy
