// The wiper takes a frame's due steps in stretches (a parked wiper's steps at
// once, plain sweeping steps together): the panel, the sounds, the drop spots'
// list and the random generator must come out as the plain rules give them, one
// step at a time. The plain rules are written out here as a reference model and
// both are driven side by side over random drives and hostile settings.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "atsplugin.h"
#include "confload.h"
#include "own_arrays.h"
#include "systems.h"
#include "tools.h"
#include "windshield.h"

namespace {

// The wiper and rain, one step at a time, on arrays and lists of its own.
struct PlainWindshield {
    int32_t panel[kArraySize];
    int32_t sound[kArraySize];
    // The first `unused` places hold the dry spots, the rest the wet ones, and listPos is the
    // inverse: listPos[list[p]] == p. Each swap has to update both.
    int list[kDropSpots];
    int listPos[kDropSpots];
    int unused = 0;
    uint32_t random = 1;
    int position = 0, direction = 0, mode = 0, rain = 0;
    // A hold of -1 means that no pause is running; any other value is the time the pause began.
    int32_t wiper = 0, hold = -1, dropTimer = 0, dropInterval = 0;
    int rest = 0, drops = 0, variants = 0, wiperIndex = -1, wiperSound = -1, dropSound = -1;
    int32_t stepInterval = 0, delay = 0;
    bool soundAtEnds = false;

    int Get(int i) const { return i >= 0 && i < kArraySize ? panel[i] : 0; }
    void Set(int i, int v) {
        if (i >= 0 && i < kArraySize) panel[i] = v;
    }
    // The index is 64 bits wide because a sound number plus its variant can pass the range of an
    // int.
    void Once(int64_t i) {
        if (i >= 0 && i < kArraySize) sound[i] = kSoundOnce;
    }
    int SpotPanel(int spot) const {
        int64_t index = static_cast<int64_t>(Opt(Option::dropstartindex)) + spot;
        return index >= 0 && index < kArraySize ? static_cast<int>(index) : -1;
    }

    // After InitWindshield (which clamps numberofdrops in the option).
    void Init(const int32_t* startPanel, const int32_t* startSound, uint32_t randomNow) {
        std::memcpy(panel, startPanel, sizeof panel);
        std::memcpy(sound, startSound, sizeof sound);
        // The model carries on from the module's generator state, so both draw the same numbers
        // from the first drop on.
        random = randomNow;
        int h = Opt(Option::wiperholdposition);
        rest = h < 0 ? 0 : h > 100 ? 100 : h;
        drops = Opt(Option::numberofdrops);
        // A second value in wipersound turns on the sound at the ends, whatever that value is:
        // "15,1" has it, "15" does not.
        soundAtEnds = OptCount(Option::wipersound) >= 2;
        // The second value of dropsound is the number of variants: "16,3" plays one of 16, 17 and
        // 18.
        variants = OptCount(Option::dropsound) >= 2 ? OptAt(Option::dropsound, 1) : 0;
        if (variants < 0) variants = 0;
        position = rest;
        direction = 0;
        mode = 0;
        wiper = 0;
        hold = -1;
        rain = 0;
        dropTimer = 0;
        dropInterval = 0;
        for (int i = 0; i < kDropSpots; ++i) list[i] = listPos[i] = i;
        unused = drops;
        wiperIndex = Opt(Option::wiperindex);
        // The rate covers 100 steps, and the division drops the remainder: 800 gives 8 ms a step,
        // 50 gives 0 and -800 gives -8.
        stepInterval = Opt(Option::wiperrate) / 100;
        delay = Opt(Option::wiperdelay);
        wiperSound = Opt(Option::wipersound);
        dropSound = Opt(Option::dropsound);
    }

    void Key(int key, int32_t now) {
        int indicator = Opt(Option::wiperindicator);
        if (key == Opt(Option::wiperonkey)) {
            if (delay == 0) {
                mode = 2;
            } else if (mode == 0) {
                mode = 1;
                // The complement of delay is -delay - 1, so the pause looks one millisecond longer
                // than needed: with a delay of 700 at time 1000, hold becomes 299. The first sweep
                // then starts without a wait.
                hold = TimeAdd(now, static_cast<int32_t>(~static_cast<uint32_t>(delay)));
                Set(indicator, 1);
            } else {
                mode = 2;
            }
        } else if (key == Opt(Option::wiperoffkey)) {
            if (mode == 0) return;
            if (delay == 0) {
                mode = 0;
            } else if (mode == 2) {
                mode = 1;
                // No pause is running yet; it begins when the wiper is next at its rest position.
                hold = -1;
                Set(indicator, 1);
            } else {
                // Only the mode changes. A wiper in mid-sweep keeps its direction until Step finds
                // it at rest.
                mode = 0;
                Set(indicator, 0);
            }
        }
    }

    void Beacon(int intensity, int32_t now) {
        if (intensity < 0 || intensity > 100) return;
        rain = intensity;
        // With an interval of 0 the first drop need not wait out the interval left from the rain
        // before.
        dropInterval = 0;
        dropTimer = now;
    }

    void Frame(int32_t now) {
        if (wiperIndex != -1) {
            // The loop counts as far as 21, but at most 20 steps are taken. A step cut off here is
            // lost, as the count is not kept for the next frame.
            int due = 0;
            while (due < 21 && tOn(wiper, now, stepInterval)) ++due;
            if (due > 20) due = 20;
            for (int s = 0; s < due; ++s) Step(now);
        }
        if (drops == 0) return;
        if (rain <= 0) {
            // The timer follows the clock while it is dry, so dry time does not count towards the
            // next drop.
            dropTimer = now;
            return;
        }
        if (tOn(dropTimer, now, dropInterval)) Drop();
    }

    void Step(int32_t now) {
        // The mode matters only at the rest position. With rest at 50 a running wiper moves
        // between 50 and 100: coming down to 50 it is sent up again.
        if (position == rest) {
            if (mode == 0) {
                direction = 0;
            } else if (mode == 1) {
                if (hold == -1) {
                    hold = now;
                    direction = 0;
                } else if (tOn(hold, now, delay)) {
                    hold = -1;
                    Sweep();
                } else {
                    direction = 0;
                }
            } else {
                Sweep();
            }
        }
        // At an end the direction is turned before the move. A parked wiper has direction 0, which
        // stays 0, so it makes no sound here.
        if (position == 0 || position == 100) {
            direction = -direction;
            if (direction != 0 && soundAtEnds) Once(wiperSound);
        }
        position += direction;
        // The position is written before the wipe, which matters when the wiper's entry is also a
        // drop spot's: Wipe then reads the position as a lit lamp and may put it out.
        Set(wiperIndex, position);
        if (drops > 0) Wipe();
    }

    void Sweep() {
        // From 0 the direction is set to -1 because Step turns it round straight afterwards: -1
        // becomes 1 and the wiper goes to 1. At 100 the 1 becomes -1 in the same way.
        direction = position == 0 ? -1 : 1;
        Once(wiperSound);
    }

    void Wipe() {
        if (position < 0 || position > 100) return;
        // With 40 drops, positions 13 and 14 both give spot 5, and 100 gives 40, which is past the
        // last spot. With 256 drops, position 1 gives spot 2 and 2 gives 5, so some spots are
        // passed over.
        int spot = position * drops / 100;
        if (spot >= drops) return;
        int index = SpotPanel(spot);
        if (index < 0) return;
        int place = listPos[spot];
        // A lamp lit by something else while its spot is in the dry part is put out below, but
        // must not move in the list, or `unused` would count it twice.
        if (Get(index) > 0 && place >= unused) {
            int other = list[unused];
            list[place] = other;
            listPos[other] = place;
            list[unused] = spot;
            listPos[spot] = unused;
            ++unused;
        }
        Set(index, 0);
    }

    void Drop() {
        // The draws come in a fixed order: sound variant, place, interval. Leaving one out or
        // swapping two would change every later number.
        if (dropSound != -1) {
            int64_t variant = variants > 0 ? NextRandom(random) % variants : 0;
            Once(static_cast<int64_t>(dropSound) + variant);
        }
        int dry = unused;
        if (dry > 0) {
            // The choice leaves out the end of the dry part, where Wipe puts the spots just wiped.
            // With 40 dry it is among places 0 to 32, with 1 dry it is place 0.
            int place = NextRandom(random) % (4 * dry / 5 + 1);
            int spot = list[place];
            int index = SpotPanel(spot);
            // A spot off the panel becomes wet in the list with no lamp to light. A spot already
            // lit is left alone, but the interval below is still drawn.
            if (index < 0 || Get(index) == 0) {
                Set(index, 1);
                int other = list[dry - 1];
                list[place] = other;
                listPos[other] = place;
                list[dry - 1] = spot;
                listPos[spot] = dry - 1;
                --unused;
            }
        }
        // At intensity 100, half is 80 and the next drop comes after 120 to 279 ms. Frame lets no
        // intensity below 1 through, so neither division meets a zero.
        int half = static_cast<int>(8000.0 / rain);
        dropInterval = 20000 / rain + NextRandom(random) % (2 * half) - half;
    }
};

class WiperSteps : public OwnArraysTest {};

TEST_F(WiperSteps, StretchesOfStepsGiveWhatSingleStepsGive) {
    struct Setting {
        const char* wiperindex;
        const char* wiperrate;
        const char* hold;
        const char* delay;
        const char* drops;
        const char* start;
        const char* wipersound;
    } settings[] = {
        {"20", "800", "0", "0", "40", "100", "15,1"},     // the busy drive's wiper
        {"20", "1000", "50", "0", "40", "100", "15"},     // resting mid-sweep
        {"20", "300", "100", "700", "101", "60", "15,1"}, // resting at the far end, intermittent
        {"105", "800", "0", "0", "40", "100", "15,1"},    // the wiper's entry is a drop spot's
        {"20", "100", "0", "0", "256", "0", "15,1"},      // a step a millisecond, every spot
        {"20", "50", "30", "200", "3", "250", "-1"},      // steps of 0 ms, spots off the panel
        {"300", "800", "-40", "0", "40", "-20", "15,1"},  // the wiper's entry off the panel
        {"20", "-800", "200", "-5", "0", "0", "15,1"},    // hostile numbers, no drops
        {"20", "2000000000", "0", "1", "10", "100", "2"},
    };
    // The fixed seed makes a failing frame repeatable. All settings draw from this one generator,
    // so adding or removing one changes the drives of those after it.
    std::mt19937 rng(1819);
    for (const Setting& s : settings) {
        std::fill(std::begin(panel_), std::end(panel_), 0);
        std::fill(std::begin(sound_), std::end(sound_), kSoundStop);
        ScrapConfig();
        SetDefaults();
        ParseValueList(OptHead(Option::wiperindex), s.wiperindex);
        ParseValueList(OptHead(Option::wiperrate), s.wiperrate);
        ParseValueList(OptHead(Option::wiperholdposition), s.hold);
        ParseValueList(OptHead(Option::wiperdelay), s.delay);
        ParseValueList(OptHead(Option::numberofdrops), s.drops);
        ParseValueList(OptHead(Option::dropstartindex), s.start);
        ParseValueList(OptHead(Option::wipersound), s.wipersound);
        ParseValueList(OptHead(Option::dropsound), "16,3");
        ParseValueList(OptHead(Option::wiperindicator), "21");
        gState = ATS_VEHICLESTATE{};
        gState.Time = 1000;
        // The module goes first: it clamps numberofdrops, and the model then copies the arrays and
        // generator state it left.
        InitWindshield();
        PlainWindshield plain;
        plain.Init(panel_, sound_, randomState);

        int32_t now = 1000;
        for (int frame = 0; frame < 20000; ++frame) {
            // One draw decides both the clock's step and the driver's input. Rolls of 980 and
            // above also get the ordinary step of 0 to 44 ms, which at 8 ms a step makes several
            // steps due in one frame.
            const int roll = static_cast<int>(rng() % 1000);
            if (roll < 3) now = TimeAdd(now, -static_cast<int32_t>(rng() % 5000));   // a jump back
            else if (roll < 5) now = static_cast<int32_t>(rng());                    // a host gone wrong
            else if (roll < 10) now = TimeAdd(now, static_cast<int32_t>(rng() % 3000));
            else now = TimeAdd(now, static_cast<int32_t>(rng() % 45));
            gState.Time = now;
            if (roll >= 990) {
                const int key = roll % 2 == 0 ? 5 : 6;   // wiper on, wiper off
                WindshieldKeyPressed(key);
                plain.Key(key, now);
            } else if (roll >= 980) {
                // The range is -10 to 119, so some beacons carry an intensity that both sides have
                // to ignore.
                const int intensity = static_cast<int>(rng() % 130) - 10;
                WindshieldBeacon(ATS_BEACONDATA{kBeaconRain, 0, 0.0f, intensity});
                plain.Beacon(intensity, now);
            }
            AnimateWindshield();
            plain.Frame(now);
            ASSERT_EQ(std::memcmp(panel_, plain.panel, sizeof panel_), 0)
                << "wiperindex " << s.wiperindex << " rate " << s.wiperrate << " frame " << frame;
            ASSERT_EQ(std::memcmp(sound_, plain.sound, sizeof sound_), 0) << "frame " << frame;
            ASSERT_EQ(unusedDrops, plain.unused) << "frame " << frame;
            ASSERT_EQ(std::memcmp(dropList, plain.list, sizeof plain.list), 0) << "frame " << frame;
            // The generator state shows a draw too many or too few in the frame where it happens,
            // even if no lamp differs yet.
            ASSERT_EQ(randomState, plain.random) << "frame " << frame;
            // the sounds are commands of one frame: the host takes them, as here
            if (frame % 3 == 0) {
                std::fill(std::begin(sound_), std::end(sound_), kSoundStop);
                std::fill(std::begin(plain.sound), std::end(plain.sound), kSoundStop);
            }
        }
    }
}

}  // namespace
