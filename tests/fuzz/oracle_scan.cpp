// oracle_scan.cpp — the array passes of oracle_scan.h: one branch-free pass over
// the 256 entries, and a search for the entry only when it found something.

#include "oracle_scan.h"

#include "host_abi.h"

namespace fuzzhost {

namespace {

inline bool SoundBreaks(int32_t v, uint8_t rule) {
    bool command = (v == kSoundStop) | (v == kSoundLoop) | (v == kSoundOnce);
    return (!command) | ((rule == 2) & (v == kSoundOnce)) | ((rule == 3) & (v == kSoundLoop));
}

inline bool LampBreaks(int32_t v, uint8_t rule) {
    return (rule == 1) & (static_cast<uint32_t>(v) > 1u);
}

}  // namespace

__attribute__((target_clones("avx2", "default")))
int FirstBadSound(const int32_t* sound, const uint8_t* rule) {
    bool any = false;
    for (int i = 0; i < 256; ++i) any |= SoundBreaks(sound[i], rule[i]);
    if (!any) return -1;
    for (int i = 0; i < 256; ++i)
        if (SoundBreaks(sound[i], rule[i])) return i;
    return -1;
}

__attribute__((target_clones("avx2", "default")))
int FirstBadLamp(const int32_t* panel, const uint8_t* rule) {
    bool any = false;
    for (int i = 0; i < 256; ++i) any |= LampBreaks(panel[i], rule[i]);
    if (!any) return -1;
    for (int i = 0; i < 256; ++i)
        if (LampBreaks(panel[i], rule[i])) return i;
    return -1;
}

}  // namespace fuzzhost
