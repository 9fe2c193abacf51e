/*
 * Works out the result in a wider type and narrows it only after the range check, which RaiseError
 * never returns from.
 */
#include "services/int16.h"

namespace brenix {

int16_t Add16(int32_t a, int32_t b, CallSite site) {
    const int32_t sum = a + b;
    if (sum < INT16_MIN || sum > INT16_MAX) RaiseError(RunError::Overflow, site);
    return static_cast<int16_t>(sum);
}

int16_t Mul16(int32_t a, int32_t b, CallSite site) {
    // Widened before multiplying: 65536 * 65536 is already past int32_t.
    const int64_t product = static_cast<int64_t>(a) * b;
    if (product < INT16_MIN || product > INT16_MAX) RaiseError(RunError::Overflow, site);
    return static_cast<int16_t>(product);
}

} // namespace brenix
