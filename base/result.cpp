/*
 * Joins the caller's words to the system's text, keeping the number for callers to test.
 */
#include "base/result.h"

#include <cstring>

namespace brenix {

Error SystemError(std::string what, int errnum) {
    what += ": ";
    what += std::strerror(errnum);
    return Error{std::move(what), errnum};
}

} // namespace brenix
