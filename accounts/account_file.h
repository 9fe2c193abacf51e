// The file of account records, as the login check and brenix-passwd share it: one account a line,
// "name:hash", the hash an Argon2id string. Lines that do not hold a usable account are kept exactly as
// they stand, so that a rewrite never loses what a person may still want to repair by hand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenix {

// The file is looked for in the current directory.
constexpr std::string_view kAccountsFileName = "accounts.dat";

// The login line holds at most this many characters, so no longer name or password can be typed.
constexpr size_t kMaxAccountText = 255;

// One line of the file, without its line end.
struct AccountLine {
    std::string text;     // the bytes as they stand in the file
    bool damaged = false; // no ':', a name that is not allowed, or a hash that does not parse
    std::string name;     // set only for a line that is not damaged
    std::string hash;
};

struct AccountFile {
    std::vector<AccountLine> lines;
};

enum class AccountFileStatus { Read, Missing, Failed };

// A name can hold an account when it is not empty, not too long and holds neither ':' nor a control
// code (below 32, and 127).
bool IsAccountName(std::string_view name);

AccountLine ParseAccountLine(std::string_view text);
AccountLine MakeAccountLine(std::string_view name, std::string_view hash);

// Reads and parses the file. On Failed, `error` holds the errno of the failure.
AccountFileStatus ReadAccountFile(const std::string& path, AccountFile& file, int& error);

// The first line that is not damaged and holds the name, or nothing.
const AccountLine* FindAccount(const AccountFile& file, std::string_view name);
AccountLine* FindAccount(AccountFile& file, std::string_view name);

// Replaces the file with one holding `file`, by way of a new file beside it (a unique name in the same
// folder, mode 0600) that is flushed to the disk and then renamed over the old. With `mustBeNew`, an
// existing file is never replaced and the write fails with EEXIST. On failure nothing has changed and
// `error` holds the errno.
bool WriteAccountFile(const std::string& path, const AccountFile& file, bool mustBeNew, int& error);

// Password hashing (Argon2id at interactive limits). False from StartHashing when the library cannot
// start; false from MakePasswordHash when there is no memory for it.
bool StartHashing();
bool MakePasswordHash(std::string_view password, std::string& hash);
bool VerifyPasswordHash(const std::string& hash, std::string_view password);
// Makes, once per process, a hash that no typed password matches. Doing it before any check, known
// name or not, keeps its cost out of what the time of a refusal tells.
bool PrepareDummyHash();
// Spends the time of one verification against that hash, so that a name without an account takes as
// long to turn down as one with an account.
void SpendVerifyTime(std::string_view password);

} // namespace brenix
