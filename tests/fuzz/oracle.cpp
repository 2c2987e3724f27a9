// oracle.cpp — the rules of oracle.h, checked in the in-process programs, where the
// configuration the train read and the hold counts (holds.h) are at hand.
//
// The hold model. The oracle keeps its own ledger of the holds whose every take and
// give-back it can see from the host's side: the driver's (the handles as reported,
// with the reverser restriction, the neutral-reverser brake and the forced neutral),
// the doors' and the starting holds. The other holders (AWS and TPWS, PZB90,
// vigilance, overspeed control, power gaps, power-off reminder, speed selector,
// traction models) give back only what they took, and each holds only the
// positions its rules allow. So after every frame:
//   - each count stands at least at the ledger's, and exactly at it on every
//     position no configured system may hold (a count left as the allocator gave
//     it, or a hold given back twice, breaks this);
//   - the position handed back is the combination of the counts standing (brake:
//     highest held, power: lowest held or 0 under the traction interlock,
//     reverser: neutral, forward, reverse), and where no system may hold a handle,
//     exactly the ledger's own choice (unchanged when nothing is held, the traction
//     interlock as the driver works it);
//   - an emergency brake that no holder of the ledger explains has a cause the
//     drive can name: a beacon AWS or TPWS reads, a PZB90 beacon or a speed it
//     watches, three frames without the driver's activity under vigilance; and
//     full service beyond the ledger needs the overspeed control.
// State: the ledger and the facts of the drive since the last train start.

#include "oracle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "atsplugin.h"
#include "confload.h"
#include "fuzz_host.h"
#include "holds.h"
#include "oracle_scan.h"
#include "tools.h"
#include "traction.h"
#include "windshield.h"

namespace fuzzhost {

namespace {

// Option values the rules name (as Tavrel.cfg documents them).
constexpr int kTractionSteam = 1;
constexpr int kPzbOn = 1;
constexpr double kPzbRestricted = 45.0;   // km/h until the PZB key after a stop
constexpr int kBeaconAwsFirst = 44000, kBeaconAwsLast = 44004;
constexpr int kBeaconPzbFirst = 49000, kBeaconPzbLast = 49001;
constexpr int kMaxTable = 1 << 16;   // notch counts beyond this give no hold table

struct Options {
    int32_t tractionInterlock, neutralBrake, reverserControl, speedSelector;
    int32_t doorPower, doorBrake;
    int32_t aws, pzb, vigilance, independentVigilance, vigilanceKey, overspeed;
    bool powerHolders, reverserHolders;   // unknown holders configured
};

// ---- state ----
bool train = false;          // a train started (Initialize), not yet disposed
bool tables = false;         // its hold tables exist
bool specMoved = false;      // SetVehicleSpec changed the notches since the start
int32_t bn = 0, pn = 0;      // notches the tables were made for
int32_t curBn = 0;           // BrakeNotches now (systems take theirs from it)
Options opt{};
std::vector<int32_t> brakeK, powerK;
int32_t revK[3];
// the ledger's standing requests that give back only what they took, where they took it
struct Standing {
    int32_t position = 0, count = 0;
};
Standing doorPower, doorBrake, neutralBrake;
bool neutralLocked = false;
ATS_HANDLES eff{};           // the ledger's choice
bool latch = false;          // traction interlock
ATS_HANDLES driver{};
float speed = 0.0f;          // of the last frame (the library's gState.Speed)
// causes the drive can name since the train start
bool awsBeacon = false, pzbBeacon = false, pzbFast = false;
long framesQuiet = 0;        // frames since the driver's last activity (or the start)
bool lastSystemEmergency = false;   // a system held the emergency brake at the last frame
// lamp and sound domains: 1 lamp (0 or 1), 2 sound of stop/loop, 3 stop/once;
// 0 not checked (unnamed, or named by another key too)
uint8_t panelRule[kArraySize], soundRule[kArraySize];
int meterIndex[5];
bool meterMiles = false;
int meterCount = 0;
bool meterOn = false;
int32_t lastTime = 0;
bool haveTime = false;
// the steam boiler's kept power cap, followed with the pressures its gauge shows
int capIndex = -1;
int32_t capMin = 0, capMax = 0;
traction::KeptPressureCap capKept;

bool BrakeInRange(int32_t n) { return tables && n >= 0 && n <= bn + 1; }
bool PowerInRange(int32_t n) { return tables && n >= 0 && n <= pn; }

void ChoosePower() {
    if (latch && opt.tractionInterlock == 1) {
        eff.Power = 0;
        return;
    }
    for (int32_t n = 0; n <= pn; ++n)
        if (powerK[n] > 0) {
            eff.Power = n;
            return;
        }
}

void ChooseBrake() {
    for (int32_t n = bn + 1; n >= 0; --n)
        if (brakeK[n] > 0) {
            eff.Brake = n;
            if (n > 0) {
                latch = true;
                if (opt.tractionInterlock == 1) eff.Power = 0;
            }
            return;
        }
}

void ChooseReverser() {
    if (revK[1] > 0) eff.Reverser = 0;
    else if (revK[2] > 0) eff.Reverser = 1;
    else if (revK[0] > 0) eff.Reverser = -1;
}

void Power(int32_t n, bool lock) {
    if (!PowerInRange(n)) return;
    powerK[n] += lock ? 1 : -1;
    ChoosePower();
}

void Brake(int32_t n, bool lock) {
    if (!BrakeInRange(n)) return;
    brakeK[n] += lock ? 1 : -1;
    ChooseBrake();
}

void Reverser(int32_t r, bool lock) {
    if (r < -1 || r > 1) return;
    revK[r + 1] += lock ? 1 : -1;
    ChooseReverser();
}

int32_t Emergency() { return curBn < INT32_MAX ? curBn + 1 : curBn; }

// A request that gives back only what it took, at the position where it took it.
void Take(Standing& s, int32_t position, void (*op)(int32_t, bool)) {
    if (s.count == 0) s.position = position;
    ++s.count;
    op(s.position, true);
}
void GiveBack(Standing& s, void (*op)(int32_t, bool)) {
    if (s.count <= 0) return;
    --s.count;
    op(s.position, false);
}

// Every value that any option list or dictionary line holds, other than the heads
// of the keys a rule is made for, makes that panel or sound entry unchecked.
void MarkShared(uint8_t* named, const PLUGIN_OPTION& head, bool skipHead) {
    for (const PLUGIN_OPTION* p = &head; p; p = p->next) {
        if (p == &head && skipHead) continue;
        if (static_cast<uint32_t>(p->value) < kArraySize) named[p->value] = 2;
    }
}

void MakeRules() {
    static constexpr Option kLamps[] = {
        Option::awsindicator, Option::tpwsindicator, Option::tpwsindicator2, Option::tpwsindicator3,
        Option::overspeedindicator, Option::vigilancelamp, Option::powerindicator, Option::reminderindicator,
        Option::pzb90bluelamp, Option::pzb90yellowlamp, Option::pzb90redlamp, Option::overheatindicator,
        Option::fuelfillindicator, Option::doorindicator, Option::klaxonindicator};
    struct SoundRule { Option o; uint8_t rule; };
    static constexpr SoundRule kSounds[] = {
        {Option::awswarningsound, 2}, {Option::tpwswarningsound, 2}, {Option::overspeedalarm, 2},
        {Option::vigilancealarm, 2}, {Option::overheatalarm, 2}, {Option::awsclearsound, 3}};
    uint8_t shared[kArraySize] = {};   // 2: named by a value no rule is made for
    for (int o = 0; o < kOptionCount; ++o) {
        bool ruled = false;
        for (Option l : kLamps) ruled |= static_cast<int>(l) == o;
        for (const SoundRule& s : kSounds) ruled |= static_cast<int>(s.o) == o;
        MarkShared(shared, gOpts[o], ruled);
    }
    for (const DictionaryEntry* e = dictionary; e; e = e->next) MarkShared(shared, e->option, false);
    // The drop spots of the wiper's glass.
    int32_t first = Opt(Option::dropstartindex), drops = Opt(Option::numberofdrops);
    for (int32_t k = 0; k < drops && k < kArraySize; ++k) {
        int64_t i = int64_t{first} + k;
        if (i >= 0 && i < kArraySize) shared[i] = 2;
    }
    // The drop sounds: the first index and as many after it as the second value says.
    if (OptCount(Option::dropsound) >= 2) {
        int64_t from = Opt(Option::dropsound), variants = OptAt(Option::dropsound, 1);
        for (int64_t i = from < 0 ? 0 : from; i < from + variants && i < kArraySize; ++i) shared[i] = 2;
    }
    // A panel entry named by two ruled keys of different kinds, or by a ruled key
    // and anything else, is not checked.
    std::memset(panelRule, 0, sizeof panelRule);
    std::memset(soundRule, 0, sizeof soundRule);
    uint8_t lampNamed[kArraySize] = {};
    for (Option l : kLamps) {
        int32_t i = Opt(l);
        if (static_cast<uint32_t>(i) < kArraySize) lampNamed[i] = 1;
    }
    // The travel meter's readouts are ruled by the distance.
    static constexpr Option kMeter[5] = {Option::travelmeter100, Option::travelmeter10, Option::travelmeter1,
                                         Option::travelmeter01, Option::travelmeter001};
    for (int i = 0; i < kArraySize; ++i) panelRule[i] = lampNamed[i] && !shared[i] ? 1 : 0;
    meterOn = Opt(Option::travelmetermode) != -1;
    meterMiles = Opt(Option::travelmetermode) == 1;
    meterCount = 0;
    for (int k = 0; k < 5; ++k) {
        int32_t i = Opt(kMeter[k]);
        meterIndex[k] = -1;
        if (!meterOn || static_cast<uint32_t>(i) >= kArraySize) continue;
        ++meterCount;
        // the readout's entry must be its alone to be checked
        int owners = 0;
        for (int j = 0; j < 5; ++j) owners += Opt(kMeter[j]) == i;
        if (owners == 1 && !shared[i] && !lampNamed[i]) meterIndex[k] = i;
    }
    int32_t gauge = Opt(Option::boilerpressureindicator);
    capIndex = Opt(Option::traction) == kTractionSteam && static_cast<uint32_t>(gauge) < kArraySize && !shared[gauge] &&
                       !lampNamed[gauge]
                   ? gauge
                   : -1;
    capMin = Opt(Option::boilerminpressure);
    capMax = Opt(Option::boilermaxpressure);
    capKept = traction::KeptPressureCap{};
    uint8_t soundNamed[kArraySize] = {};
    for (const SoundRule& s : kSounds) {
        int32_t i = Opt(s.o);
        if (static_cast<uint32_t>(i) >= kArraySize) continue;
        soundNamed[i] = soundNamed[i] && soundNamed[i] != s.rule ? 0xFF : s.rule;
    }
    for (int i = 0; i < kArraySize; ++i)
        soundRule[i] = soundNamed[i] != 0xFF && !shared[i] && !lampNamed[i] ? soundNamed[i] : 0;
}

// Plain reading of a list by position: k <= 0 the first value, beyond the end the last.
int32_t PlainAt(const PLUGIN_OPTION& head, int64_t k) {
    const PLUGIN_OPTION* p = &head;
    for (int64_t i = 0; i < k && p->next; ++i) p = p->next;
    return p->value;
}

// Every list a system reads by position through OptionList: each look-up the same
// as the plain walk.
void CheckOptionLists(const Host& host) {
    static constexpr Option kLists[] = {Option::vigilanceinterval, Option::powerpickuppoints, Option::ammetervalues,
                                        Option::fuelconsumption, Option::gearratios, Option::gearfadeinrange,
                                        Option::gearfadeoutrange, Option::heatingrate, Option::speedselectorspeeds};
    for (Option o : kLists) {
        OptionList list;
        list.Take(o);
        const PLUGIN_OPTION& head = OptHead(o);
        int count = 0;
        for (const PLUGIN_OPTION* p = &head; p; p = p->next) ++count;
        auto check = [&](int64_t k) {
            if (k < INT32_MIN || k > INT32_MAX) return;
            int32_t got = list.At(static_cast<int>(k)), want = PlainAt(head, k);
            if (got != want) {
                char what[160];
                std::snprintf(what, sizeof what, "option list %s read at position %lld gives another value than the list "
                              "holds (given, held)", commands[static_cast<int>(o)], static_cast<long long>(k));
                host.Fail(what, got, want);
            }
        };
        for (int64_t k = -2; k <= count + 2 && k < 40; ++k) check(k);
        for (int64_t k : {31LL, 32LL, 33LL, 0LL + count - 1, 0LL + count, 0LL + count + 1, 64LL, 255LL,
                          2147483647LL, -2147483648LL})
            check(k);
    }
}

// ---- the timer helpers against their plain rule ----

// The short way from `then` to `now` round the host's clock, both on its face.
int64_t Around(int64_t now, int64_t then) {
    int64_t d = ((now - then) % kClockPeriod + kClockPeriod) % kClockPeriod;
    return d > kClockPeriod / 2 ? d - kClockPeriod : d;
}
int32_t OnFace(int64_t t) {
    int64_t m = (t % kClockPeriod + kClockPeriod) % kClockPeriod;
    return static_cast<int32_t>(m);
}

// tOn's rule for a timer and clock on the face: false while less than an interval
// has passed the short way round, else one interval further on (the period for 0).
bool PlainOn(int32_t& timer, int32_t now, int32_t interval) {
    if (timer == 0) {
        timer = now;
        return false;
    }
    if (Around(now, timer) < interval) return false;
    int32_t t = OnFace(int64_t{timer} + interval);
    timer = t == 0 ? kClockPeriod : t;
    return true;
}

void CheckTimers(const Host& host, int32_t then, int32_t now) {
    if (then <= 0 || then > kClockPeriod || now <= 0 || now > kClockPeriod || then == now) return;
    int64_t gap = Around(now, then);
    if (gap == kClockPeriod / 2 || gap == -kClockPeriod / 2) return;
    static constexpr int32_t kIntervals[] = {1, 20, 1000, 60000};
    // the pair as it came, and moved round the clock so that it wraps between them
    int64_t shifts[2] = {0, int64_t{kClockPeriod} - then + (gap > 0 ? gap / 2 : 0)};
    for (int32_t interval : kIntervals) {
        bool firstDue = false;
        int32_t firstTimer = 0;
        for (int s = 0; s < 2; ++s) {
            int32_t t0 = OnFace(then + shifts[s]), n = OnFace(now + shifts[s]);
            if (t0 == 0 || n == 0) continue;   // 0 is "not started"
            int32_t mine = t0, theirs = t0;
            bool want = PlainOn(mine, n, interval);
            bool got = tOn(theirs, n, interval);
            if (got != want || theirs != mine) {
                char what[200];
                std::snprintf(what, sizeof what, "interval timer started at %d ms, clock %d ms, interval %d ms: "
                              "due and timer after the step differ from the plain rule (due, timer)", t0, n, interval);
                host.Fail(what, got * 1000000000LL + theirs, want * 1000000000LL + mine);
            }
            // Due the same, and moved on by the same interval, wherever the clock wraps.
            if (s == 0) {
                firstDue = got;
                firstTimer = theirs;
            } else if (got != firstDue || OnFace(int64_t{theirs} - shifts[s]) != OnFace(firstTimer)) {
                char what[200];
                std::snprintf(what, sizeof what, "interval timer of %d ms: started %d ms before the clock %d ms, "
                              "due otherwise once the clock wraps between them (due there, due here)", interval,
                              static_cast<int>(gap), n);
                host.Fail(what, firstDue, got);
            }
            // A run of steps as the loop of single steps gives it.
            int32_t run = t0, loop = t0;
            int n1 = tOnRun(run, n, interval, 5);
            int n2 = 0;
            while (n2 < 5 && tOn(loop, n, interval)) ++n2;
            if (n1 != n2 || run != loop) {
                char what[200];
                std::snprintf(what, sizeof what, "a run of timer steps (started %d ms, clock %d ms, interval %d ms) "
                              "differs from the steps one by one (steps, timer)", t0, n, interval);
                host.Fail(what, n1 * 10000000000LL + run, n2 * 10000000000LL + loop);
            }
        }
    }
}

// ---- the checks of a frame ----

[[noreturn]] void Broke(const Host& host, const char* handle, const char* rule, long long got, long long want) {
    char what[240];
    std::snprintf(what, sizeof what, "%s handed back is not what the holds standing give: %s (handed back, held)",
                  handle, rule);
    host.Fail(what, got, want);
}

// Counts are scanned only for trains of real size (a hostile host's 65536 notches
// would cost more than the rest of the input).
constexpr int32_t kScanNotches = 255;

void CheckHolds(const Host& host, const ATS_HANDLES& h) {
    if (!train || !tables || bn > kScanNotches || pn > kScanNotches) return;
    const bool emergencyHolders = opt.aws != 0 || opt.pzb == kPzbOn || opt.vigilance != 0;
    const bool brakeHolders = opt.overspeed != 0 || emergencyHolders;
    const bool powerHolders = opt.powerHolders || (opt.tractionInterlock == 1 && brakeHolders);
    char what[200];

    // Every count against the ledger.
    int32_t top = -1;
    for (int32_t n = bn + 1; n >= 0; --n) {
        int32_t c = BrakeHoldCount(n), extra = c - brakeK[n];
        if (c > 0 && top < 0) top = n;
        bool mayHold = (n == bn + 1 && emergencyHolders) || (n == bn && opt.overspeed != 0) ||
                       (specMoved && brakeHolders);
        if (extra < 0 || (extra > 0 && !mayHold)) {
            std::snprintf(what, sizeof what, "brake notch %d holds %s its holders took (count, holds taken and not "
                          "given back)", n, extra < 0 ? "less than" : "more than");
            host.Fail(what, c, brakeK[n]);
        }
    }
    int32_t low = -1;
    for (int32_t n = 0; n <= pn; ++n) {
        int32_t c = PowerHoldCount(n), extra = c - powerK[n];
        if (c > 0 && low < 0) low = n;
        if (extra < 0 || (extra > 0 && !opt.powerHolders)) {
            std::snprintf(what, sizeof what, "power notch %d holds %s its holders took (count, holds taken and not "
                          "given back)", n, extra < 0 ? "less than" : "more than");
            host.Fail(what, c, powerK[n]);
        }
    }
    int32_t rev[3];
    for (int r = -1; r <= 1; ++r) {
        int32_t c = rev[r + 1] = ReverserHoldCount(r), extra = c - revK[r + 1];
        if (extra < 0 || (extra > 0 && !opt.reverserHolders)) {
            std::snprintf(what, sizeof what, "reverser position %d holds %s its holders took (count, holds taken "
                          "and not given back)", r, extra < 0 ? "less than" : "more than");
            host.Fail(what, c, revK[r + 1]);
        }
    }

    // The positions handed back: the combination of the counts.
    if (top >= 0 && h.Brake != top) Broke(host, "brake", "the highest notch held", h.Brake, top);
    if (low >= 0 && h.Power != low && !(opt.tractionInterlock == 1 && h.Power == 0))
        Broke(host, "power", "the lowest notch held", h.Power, low);
    int32_t r = rev[1] > 0 ? 0 : rev[2] > 0 ? 1 : rev[0] > 0 ? -1 : h.Reverser;
    if (h.Reverser != r) Broke(host, "reverser", "neutral before forward before reverse", h.Reverser, r);

    // Where no system may hold, exactly the ledger's choice.
    if (!brakeHolders && h.Brake != eff.Brake) Broke(host, "brake", "no system holds a brake", h.Brake, eff.Brake);
    if (!powerHolders && h.Power != eff.Power) Broke(host, "power", "no system holds power", h.Power, eff.Power);
    if (!opt.reverserHolders && h.Reverser != eff.Reverser)
        Broke(host, "reverser", "no system holds the reverser", h.Reverser, eff.Reverser);

    // An emergency brake beyond the ledger's holds needs a cause the drive names.
    bool systemEmergency = BrakeHoldCount(bn + 1) > brakeK[bn + 1];
    if (systemEmergency && !lastSystemEmergency && !specMoved) {
        bool vigilanceCause = opt.vigilance != 0 && framesQuiet >= 3;
        bool awsCause = opt.aws != 0 && awsBeacon;
        bool pzbCause = opt.pzb == kPzbOn && (pzbBeacon || pzbFast);
        if (!vigilanceCause && !awsCause && !pzbCause)
            host.Fail("emergency brake with no cause the drive can name: no AWS or TPWS beacon, no PZB90 beacon or "
                      "speed above 45 km/h, no three frames without the driver's activity under vigilance (brake, "
                      "frames without activity)",
                      h.Brake, framesQuiet);
    }
    lastSystemEmergency = systemEmergency;
}

void CheckPanel(const Host& host, const ATS_VEHICLESTATE& s, const int32_t* panel, const int32_t* sound) {
    if (!train) return;
    if (sound) {
        int i = FirstBadSound(sound, soundRule);
        if (i >= 0) {
            bool command = sound[i] == kSoundStop || sound[i] == kSoundLoop || sound[i] == kSoundOnce;
            host.Fail(command ? "sound entry holds a command its key never gives (index, value)"
                              : "sound entry holds no command the plug-in gives (index, value)",
                      i, sound[i]);
        }
    }
    if (!panel) return;
    int lamp = FirstBadLamp(panel, panelRule);
    if (lamp >= 0) host.Fail("lamp shows neither lit nor dark (index, value)", lamp, panel[lamp]);
    if (meterCount > 0) {
        static constexpr double kScale[5] = {100000.0, 10000.0, 1000.0, 100.0, 10.0};
        double distance = s.Location;
        if (meterMiles) distance /= static_cast<double>(1.609f);
        for (int k = 0; k < 5; ++k) {
            if (meterIndex[k] < 0) continue;
            double q = distance / kScale[k];
            int32_t want = q != q ? 0 : q >= 2147483648.0 ? INT32_MAX : q <= -2147483649.0 ? INT32_MIN
                                                                                         : static_cast<int32_t>(q);
            if (panel[meterIndex[k]] != want) {
                char what[160];
                std::snprintf(what, sizeof what, "travel meter readout %d (panel %d) at %.17g m does not show the "
                              "distance (shown, distance)", k, meterIndex[k], s.Location);
                host.Fail(what, panel[meterIndex[k]], want);
            }
        }
    }
}

// The boiler's power cap as the steam model keeps it (over a range of pressures)
// against its plain computation, at the pressure the gauge shows and either side.
void CheckPressureCap(const Host& host, const int32_t* panel) {
    if (capIndex < 0 || !panel) return;
    const int32_t notches = gTrainspecs.PowerNotches;
    const int32_t shown = panel[capIndex];
    for (int64_t d : {0, 1, -1, 7, -7, 100, -100}) {
        int64_t p64 = int64_t{shown} + d;
        if (p64 < INT32_MIN || p64 > INT32_MAX) continue;
        int32_t p = static_cast<int32_t>(p64);
        int32_t kept = capKept.At(p, capMin, capMax, notches);
        int32_t plain = traction::PressureCap(p, capMin, capMax, notches);
        if (kept != plain) {
            char what[200];
            std::snprintf(what, sizeof what, "the boiler's power cap kept over a range differs from its plain "
                          "computation at pressure %d (kept, plain)", p);
            host.Fail(what, kept, plain);
        }
    }
}

void Start(int32_t mode) {
    train = true;
    specMoved = false;
    const ATS_VEHICLESPEC& vehicleSpec = gTrainspecs;
    bn = vehicleSpec.BrakeNotches;
    pn = vehicleSpec.PowerNotches;
    curBn = bn;
    tables = bn >= 0 && bn <= kMaxTable && pn >= 0 && pn <= kMaxTable;
    opt.tractionInterlock = Opt(Option::tractioninterlock);
    opt.neutralBrake = Opt(Option::neutralrvrbrake);
    opt.reverserControl = Opt(Option::reversercontrol);
    opt.speedSelector = Opt(Option::speedselectorkey);
    opt.doorPower = Opt(Option::doorpowerlock);
    opt.doorBrake = Opt(Option::doorapplybrake);
    opt.aws = Opt(Option::system);
    opt.pzb = Opt(Option::pzb90);
    opt.vigilance = Opt(Option::vigilance);
    opt.independentVigilance = Opt(Option::independentvigilance);
    opt.vigilanceKey = Opt(Option::vigilancekey);
    opt.overspeed = Opt(Option::overspeedcontrol);
    opt.powerHolders = opt.speedSelector != -1 || Opt(Option::reminderkey) != -1 ||
                       Opt(Option::powergapbehaviour) != 0 || Opt(Option::traction) != 0 ||
                       Opt(Option::heatingpart) != 0;
    opt.reverserHolders = Opt(Option::traction) == kTractionSteam;
    if (tables) {
        brakeK.assign(static_cast<std::size_t>(bn) + 2, 0);
        powerK.assign(static_cast<std::size_t>(pn) + 1, 0);
    }
    revK[0] = revK[1] = revK[2] = 0;
    doorPower = doorBrake = neutralBrake = Standing{};
    neutralLocked = false;
    latch = false;
    driver = ATS_HANDLES{mode == kStartEmergency ? Emergency() : mode == kStartService ? bn : 0, 0, 0, 0};
    eff = ATS_HANDLES{0, 0, 0, 0};
    Reverser(0, true);
    // With the speed selector on, the starting power hold is the selector's.
    if (opt.speedSelector == -1) Power(0, true);
    Brake(driver.Brake, true);
    awsBeacon = pzbBeacon = pzbFast = false;
    framesQuiet = 0;
    lastSystemEmergency = false;
    MakeRules();
}

void Activity(bool isKey, int32_t key) {
    if (opt.independentVigilance != 0 && !(isKey && opt.vigilanceKey != -1 && key == opt.vigilanceKey)) return;
    framesQuiet = 0;
}

}  // namespace


void BeginRules() {
    randomState = 1;
}


void CheckRules(const Host& host, const CallFacts& f) {
    switch (f.call) {
    case Call::Dispose:
        train = false;
        return;
    case Call::VehicleSpec:
        if (train && (f.vehicleSpec->BrakeNotches != bn || f.vehicleSpec->PowerNotches != pn)) specMoved = true;
        curBn = f.vehicleSpec->BrakeNotches;
        return;
    case Call::Initialize:
        Start(f.arg);
        CheckOptionLists(host);
        return;
    case Call::Power: {
        int32_t p = f.arg;
        if (p == 0 || driver.Power == 0) latch = false;
        if (opt.speedSelector == -1) {
            Power(driver.Power, false);
            Power(p, true);
        }
        driver.Power = p;
        Activity(false, p);
        return;
    }
    case Call::Brake:
        Brake(driver.Brake, false);
        Brake(f.arg, true);
        driver.Brake = f.arg;
        Activity(false, f.arg);
        return;
    case Call::Reverser: {
        int32_t r = f.arg;
        bool moving = speed != 0.0f;
        Activity(false, r);
        if (opt.reverserControl == 1 && moving && r != 0) return;
        Reverser(driver.Reverser, false);
        Reverser(r, true);
        driver.Reverser = r;
        if (opt.neutralBrake != 0) {
            if (r == 0) Take(neutralBrake, opt.neutralBrake == 1 ? curBn : Emergency(), Brake);
            else GiveBack(neutralBrake, Brake);
        }
        if (opt.reverserControl == 2 && moving && !neutralLocked) {
            Reverser(0, true);
            neutralLocked = true;
        }
        return;
    }
    case Call::KeyDown:
        Activity(true, f.arg);
        return;
    case Call::Horn:
        Activity(false, f.arg);
        return;
    case Call::DoorOpen:
    case Call::DoorClose: {
        bool open = f.call == Call::DoorOpen;
        if (opt.doorPower == 1) {
            if (open) Take(doorPower, 0, Power);
            else GiveBack(doorPower, Power);
        }
        if (opt.doorBrake == 1 || opt.doorBrake == 2) {
            if (open) Take(doorBrake, opt.doorBrake == 1 ? curBn : Emergency(), Brake);
            else GiveBack(doorBrake, Brake);
        }
        return;
    }
    case Call::Beacon:
        if (f.beacon->Type >= kBeaconAwsFirst && f.beacon->Type <= kBeaconAwsLast) awsBeacon = true;
        if (f.beacon->Type >= kBeaconPzbFirst && f.beacon->Type <= kBeaconPzbLast) pzbBeacon = true;
        return;
    case Call::Elapse: {
        const ATS_VEHICLESTATE& s = *f.state;
        speed = s.Speed;
        if (!(std::fabs(static_cast<double>(s.Speed)) <= kPzbRestricted)) pzbFast = true;
        ++framesQuiet;
        CheckHolds(host, *f.handles);
        CheckPanel(host, s, f.panel, f.sound);
        if (train) CheckPressureCap(host, f.panel);
        if (haveTime) CheckTimers(host, lastTime, s.Time);
        lastTime = s.Time;
        haveTime = true;
        return;
    }
    default:
        return;
    }
}

}  // namespace fuzzhost
