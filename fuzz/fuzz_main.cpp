// The libFuzzer entry of one fuzz target; BRENIX_FUZZ_TARGET names its function in fuzz/targets.h.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brenix::fuzz::BRENIX_FUZZ_TARGET(data, size);
}
