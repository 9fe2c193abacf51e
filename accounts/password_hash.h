// Password hashing for the account records: Argon2id strings in the library's encoded form, made at
// interactive limits, and the timing that keeps a refusal from telling whether a name has an account.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brenix {

// The longest hash string, without its terminating NUL.
constexpr size_t kMaxHashText = 127;

// False when the library cannot start.
bool StartHashing();
// The new hash of `password`; fails when there is no memory for it.
Result<std::string> MakePasswordHash(std::string_view password);
bool VerifyPasswordHash(const std::string& hash, std::string_view password);
// True for a string the library can verify, at a cost a line of the file may ask for (far above what
// this system writes, but not hours of work or gigabytes).
bool IsUsableHash(std::string_view hash);
// True for a hash made at another cost than the one used now, lower or higher, or of another kind
// (Argon2i): a login brings it to today's, so that every account's check costs the same in the end.
bool NeedsNewHash(const std::string& hash);
// Makes, once per process, a hash that no typed password matches, at today's cost, and notes how long
// that took: as long as a check against a hash at today's cost. Doing it before any check, known name
// or not, keeps its cost out of what the time of a refusal tells.
bool PrepareDummyHash();
// Spends the time of one verification against that hash, so that a name without an account takes as
// long to turn down as one with an account.
void SpendVerifyTime(std::string_view password);
// Waits until a check begun at `start` has lasted as long as the making of that hash, so that a check
// against a hash cheaper than today's ends no sooner than one at today's cost.
void SpendRestOfVerifyTime(std::chrono::steady_clock::time_point start);

} // namespace brenix
