// byte_reader.h — turns the fuzzer's bytes into the numbers a hostile host passes:
// mostly small ones, often the edges of their types, sometimes raw bits. Reads past
// the end give 0, so every input decodes to some sequence.

#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "host_abi.h"

namespace fuzzhost {

// The beacon types a hostile host passes most: every type of the beacon table, in
// its order, then 0, -1 and each number next to a type of the table that is not one
// itself, ascending.
struct BeaconChoices {
    int32_t types[3 * kBeaconTypeCount + 2] = {};
    int count = 0;
    constexpr BeaconChoices() {
        for (const BeaconType& b : kBeaconTypes) types[count++] = b.type;
        types[count++] = 0;
        types[count++] = -1;
        for (const BeaconType& b : kBeaconTypes)
            for (int32_t n : {b.type - 1, b.type + 1})
                if (!IsBeaconType(n) && !Has(n)) Insert(n);
    }
    constexpr bool Has(int32_t n) const {
        for (int i = 0; i < count; ++i)
            if (types[i] == n) return true;
        return false;
    }
    // Into the ascending run after the table's types, 0 and -1.
    constexpr void Insert(int32_t n) {
        int i = count++;
        while (i > kBeaconTypeCount + 2 && types[i - 1] > n) {
            types[i] = types[i - 1];
            --i;
        }
        types[i] = n;
    }
};
constexpr BeaconChoices kBeaconChoices{};

class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size) : p_(data), n_(size) {}

    bool Empty() const { return n_ == 0; }
    std::size_t Left() const { return n_; }

    uint8_t Byte() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }

    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }

    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }

    // Up to `count` bytes straight from the input.
    const uint8_t* Take(std::size_t& count) {
        if (count > n_) count = n_;
        const uint8_t* at = p_;
        p_ += count;
        n_ -= count;
        return at;
    }

    // A notch, key, index or count: small most of the time, else an edge or raw.
    int32_t Int() {
        static constexpr int32_t kEdges[] = {
            INT32_MIN, INT32_MIN + 1, -65537, -65536, -257, -256, -2, -1, 0, 1, 2, 254,
            255, 256, 257, 65535, 65536, 65537, INT32_MAX - 1, INT32_MAX};
        uint8_t s = Byte();
        if (s < 160) return static_cast<int32_t>(s % 16) - 2;
        if (s < 220) return kEdges[s % (sizeof kEdges / sizeof kEdges[0])];
        return static_cast<int32_t>(U32());
    }

    // A speed in km/h: a step from `previous`, a special value, or raw bits.
    float Speed(float previous) {
        uint8_t s = Byte();
        if (s < 128) return previous + (static_cast<float>(s) - 64.0f) * 0.5f;
        if (s < 176) {
            static const float kSpecial[] = {
                std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f, 45.0f, 45.0001f,
                2147483648.0f, -2147483904.0f, 1e30f, -1e30f, 300.0f};
            return kSpecial[s % 16];
        }
        if (s < 200) return 0.0f;
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // A location in metres: the next position at `speed` over `dt` ms, a special
    // value, or raw bits.
    double Location(double previous, float speed, int32_t dt) {
        uint8_t s = Byte();
        if (s < 160) return previous + static_cast<double>(speed) / 3.6 * dt / 1000.0;
        if (s < 208) {
            static const double kSpecial[] = {
                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                -std::numeric_limits<double>::max(), 1e300, -1e300, 9007199254740992.0, -0.0, 0.0,
                std::numeric_limits<double>::denorm_min(), 2147483648.0, -2147483649.0, 1e10,
                -5.0, 4294967296.5};
            return kSpecial[s % 16];
        }
        if (s < 230) return previous - (s - 207) * 100.0;
        uint64_t bits = static_cast<uint64_t>(U32()) | (static_cast<uint64_t>(U32()) << 32);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // A clock value: mostly the next frame after `previous`, else jumps back,
    // forward, near the wrap, or raw.
    int32_t Time(int32_t previous) {
        uint8_t s = Byte();
        uint32_t t = static_cast<uint32_t>(previous);
        if (s < 128) return static_cast<int32_t>(t + s * 16u);
        if (s < 160) return static_cast<int32_t>(t + (s - 127u) * 5000u);
        if (s < 176) return static_cast<int32_t>(t - (s - 159u) * 1000u);
        if (s < 192) return static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) - (s - 176u) * 100u);
        if (s < 200) return static_cast<int32_t>(static_cast<uint32_t>(INT32_MIN) + (s - 192u) * 100u);
        if (s < 208) return 0;
        return static_cast<int32_t>(U32());
    }

    // A beacon type: one a system reads, one next to it, or raw.
    int32_t BeaconType() {
        uint8_t s = Byte();
        if (s < 230) return kBeaconChoices.types[s % kBeaconChoices.count];
        return Int();
    }

private:
    const uint8_t* p_;
    std::size_t n_;
};

}  // namespace fuzzhost
