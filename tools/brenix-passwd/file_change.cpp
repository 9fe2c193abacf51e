#include "tools/brenix-passwd/file_change.h"

#include <signal.h>

#include <algorithm>
#include <iostream>

#include "tools/brenix-passwd/command_line.h"

namespace brenix::passwd {
namespace {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the file is written, so that none can end the program
// between the making of the temporary file and its rename or removal; they act once it is done.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&held, signalNumber);
        }
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    // Restores the earlier mask instead of unblocking the four, so a signal that was blocked
    // before stays blocked.
    ~HoldSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    // A copy would restore the mask a second time, at the wrong moment.
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t before_{};
};

} // namespace

// Keeps errnum, so a caller can still tell the failures apart.
Error Unchanged(const Error& error) {
    return Error{error.message + "; nothing was changed", error.errnum};
}

Result<FileState> ReadState(std::string_view name, bool warn) {
    FileState state;
    size_t number = 0;
    const Result<bool> read = ScanAccountFile(kAccountsPath, [&](const AccountLine& line) -> Status {
        ++number;
        if (line.damaged) {
            if (!IsDamagedLine(line)) return Ok();
            ++state.damaged;
            if (warn) {
                std::cerr << kProgram << "warning: line " << number << " of " << kAccountsPath
                          << " holds no usable account; it is kept as it is and admits nobody\n";
            }
            return Ok();
        }
        if (std::find(state.names.begin(), state.names.end(), line.name) == state.names.end()) {
            state.names.push_back(line.name);
        }
        if (line.name == name) state.hasName = true;
        return Ok();
    });
    if (!read) return Unchanged(read.error());
    state.exists = *read;
    return state;
}

Result<AccountLock> Lock() {
    Result<AccountLock> lock = LockAccountFile(kAccountsPath);
    if (lock) return lock;
    // Only a busy lock gets the waiting time added: a count of 5000 reads as 5 seconds.
    if (lock.error().errnum == kLockBusy) {
        return Unchanged(Error{lock.error().message + " (for more than " +
                                   std::to_string(kLockWait.count() / 1000) + " seconds)",
                               lock.error().errnum});
    }
    return Unchanged(lock.error());
}

Status Rewrite(const std::function<LineChange(const AccountLine&)>& edit,
               const std::vector<std::string>& added, bool mustBeNew) {
    // The lambda bounds the life of hold: a signal that came meanwhile acts as it returns, before
    // the result is examined.
    const Status written = [&] {
        const HoldSignals hold;
        return RewriteAccountFile(kAccountsPath, edit, added, mustBeNew);
    }();
    if (!written) return Unchanged(written.error());
    return Ok();
}

} // namespace brenix::passwd
