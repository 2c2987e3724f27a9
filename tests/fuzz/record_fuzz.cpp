// record_fuzz.cpp — fuzz target: the input is a record of a drive (Tavrel.rec),
// byte for byte, read by tavrel replay's reader (cli/record_file.cpp) to its end or
// to the first fault. The reader must never crash, never read outside the input,
// and never take much more memory than the input holds; a fault must come with a
// message, and an entry it hands out must hold what the format allows.
// The seeds (corpus/record) are records the plug-in wrote and doctored copies.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "record_file.h"

namespace {

void Broken(const char* what) {
    std::fprintf(stderr, "record reader: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    rec::Reader reader;
    std::string error;
    if (!reader.Open(in, error)) {
        if (error.empty()) Broken("a record refused without a message");
        return 0;
    }
    if (reader.header().build.size() > size || reader.header().reserves.size() > 2 * kArraySize)
        Broken("a header larger than its input");
    rec::Entry e;
    std::size_t entries = 0;
    std::size_t bytes = 0;
    while (reader.Next(e, error)) {
        // Each entry takes at least one byte of the input.
        if (++entries > size) Broken("more entries than bytes");
        if (e.hostChanges.size() > 2 * kArraySize || e.answerChanges.size() > 2 * kArraySize)
            Broken("more changes in one entry than the arrays have");
        bytes += e.config.size();
        if (bytes > size) Broken("more configuration text than the input holds");
        if (e.argCount < 0 || e.argCount > 5) Broken("an argument count out of the calls' range");
        if (e.tag == recfmt::kEnd && !reader.ended()) Broken("a closing mark that did not end the record");
    }
    if (!error.empty() && reader.ended()) Broken("a fault after the closing mark was taken");
    return 0;
}
