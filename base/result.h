// The one way code outside the run-time services reports a failure it can survive: a Result holds
// either the value or an Error that says what went wrong in words a user can act on, with the errno
// of a failed system call where there was one. Run-time errors of the services stay the error report.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace brenix {

struct Error { // NOLINT(clang-analyzer-core.uninitialized.Assign): the analyzer loses errnum in std::variant
    std::string message; // what went wrong, ready to show ("cannot read x: No such file or directory")
    int errnum = 0;      // the errno of the failed call, or 0
};

// An Error from the errno of a failed call: "what: strerror(errnum)".
Error SystemError(std::string what, int errnum);

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, Error> state_;
};

// For work that yields nothing but can fail.
struct Done {};
using Status = Result<Done>;
inline Status Ok() {
    return Done{};
}

} // namespace brenix
