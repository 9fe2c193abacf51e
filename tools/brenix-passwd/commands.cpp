/*
 * Carries out the three commands on the account file and reports the outcome. A change turns the
 * name into its code page 437 bytes, takes the lock, reads the file's state, decides from it, and
 * then rewrites or removes the file. The decision must rest on the read made under the lock, since
 * another process may change the file before that. Listing reads without the lock. Failures return
 * as an Error before any success message is printed.
 */
#include "tools/brenix-passwd/commands.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/account_line.h"
#include "accounts/password_hash.h"
#include "base/cp437.h"
#include "base/escape_text.h"
#include "tools/brenix-passwd/command_line.h"
#include "tools/brenix-passwd/file_change.h"
#include "tools/brenix-passwd/login_typing.h"
#include "tools/brenix-passwd/password_prompt.h"

namespace brenix::passwd {
namespace {

// The new password of the account shown as `shownName`, as the login line delivers it. What was typed
// is wiped as this returns.
Result<NewPassword> AskNewPassword(std::string_view shownName) {
    const Result<SecretString> typed = ReadNewPassword(shownName);
    if (!typed) return typed.error();
    return LoginPassword(*typed);
}

} // namespace

Status SetPassword(std::string_view nameUtf8) {
    // The name and the hashing library are checked first, so that nobody types a password twice
    // for a change that cannot succeed.
    const Result<NewName> name = NewAccountName(nameUtf8);
    if (!name) return name.error();
    if (!StartHashing()) return Error{"the password hashing library cannot start"};
    // A file that cannot be changed is said before the password is asked for.
    if (const Result<FileState> early = ReadState(name->bytes, false); !early) return early.error();

    // Not const, because its bytes are wiped below once the hash exists.
    Result<NewPassword> password = AskNewPassword(EscapeControls(nameUtf8));
    if (!password) return password.error();
    // Hashed before the lock is taken: Argon2id is slow by design, and neither it nor the wait for
    // typing should use up the time other changes wait for the lock.
    const Result<std::string> hash = MakePasswordHash(password->bytes);
    if (!hash) return hash.error();
    // Not kept through the wait for the lock and the rewrite: the hash is all that is needed now.
    password->bytes.Wipe();
    const std::string line = MakeAccountLine(name->bytes, *hash).text;

    // Held to the end of the function, so no other change that takes the lock comes between the
    // read and the rewrite.
    const Result<AccountLock> lock = Lock();
    if (!lock) return lock.error();
    // Read again, because the file may have changed while the password was typed. This read warns
    // of damaged lines; the early one was silent, so each warning appears once.
    const Result<FileState> state = ReadState(name->bytes);
    if (!state) return state.error();
    bool replaced = false;
    // The flag limits the change to the first usable line of the name. If the name was found,
    // nothing is added; otherwise the new line is the one addition. The last argument is true just
    // when the read under the lock found no file.
    const Status written = Rewrite(
        [&](const AccountLine& account) {
            if (replaced || account.damaged || account.name != name->bytes) return LineChange{};
            replaced = true;
            return LineChange{LineChange::Kind::Replace, line};
        },
        state->hasName ? std::vector<std::string>{} : std::vector<std::string>{line}, !state->exists);
    if (!written) return written.error();
    std::cout << (state->hasName ? "Changed the password of " : "Added the account ")
              << EscapeControls(nameUtf8) << ".\n";
    // The two differ when the name needs quotes: smith, john is stored without them but typed as
    // "smith, john".
    if (name->line != name->bytes) {
        std::cout << "At the login, type the name as " << Cp437ToUtf8(name->line)
                  << " (with the double quotes).\n";
    }
    // Says how to quote the password without showing it.
    if (password->quotes > 0) {
        std::cout << "At the login, type the password " << QuoteAdvice(password->quotes) << ".\n";
    }
    return Ok();
}

Status DeleteAccount(std::string_view nameUtf8, bool force) {
    // Only converted, not checked with NewAccountName: a name that no login line delivers can
    // still be deleted if the file holds it.
    const Result<std::string> name = NameBytes(nameUtf8);
    if (!name) return name.error();
    const Result<AccountLock> lock = Lock();
    if (!lock) return lock.error();
    const Result<FileState> state = ReadState(*name);
    if (!state) return state.error();
    const std::string shown = EscapeControls(nameUtf8);
    if (!state->exists) return Error{kAccountsPath + " does not exist, so there is no account " + shown};
    if (!state->hasName) return Error{"there is no account " + shown};
    // The name was found and names holds each name once, so a size of 1 means this is the only
    // account, even if several lines carry it.
    if (state->names.size() == 1) {
        if (!force) {
            return Error{shown + " is the last account: without it nobody can log in, and the next start of "
                                 "brenix enrols a new owner. Give --force to delete it all the same"};
        }
        // Removing the file would take the damaged lines with it, which every change keeps for repair.
        if (state->damaged > 0) {
            const bool one = state->damaged == 1;
            return Error{shown + " is the last account, and " + kAccountsPath + " also holds " +
                         std::to_string(state->damaged) + (one ? " damaged line" : " damaged lines") +
                         ", which removing the file would lose: remove " + (one ? "it" : "them") +
                         " or the file by hand; nothing was changed"};
        }
        // Removed rather than rewritten without accounts, since it is a missing file that makes
        // the next start enrol an owner. The lock is still held here.
        if (::unlink(kAccountsPath.c_str()) != 0) {
            return Unchanged(SystemError("cannot remove " + kAccountsPath, errno));
        }
        std::cout << "Deleted the last account " << shown << " and removed " << kAccountsPath
                  << "; the next start of brenix enrols a new owner.\n";
        return Ok();
    }
    // Every line of the name goes, so that no older line of it can take over.
    const Status written = Rewrite(
        [&](const AccountLine& line) {
            // A damaged line stays, whatever its name field holds.
            return !line.damaged && line.name == *name ? LineChange{LineChange::Kind::Drop, {}}
                                                       : LineChange{};
        },
        {}, false);
    if (!written) return written.error();
    std::cout << "Deleted the account " << shown << ".\n";
    return Ok();
}

Status ListAccounts() {
    // The empty name is a filler: hasName is not looked at here.
    const Result<FileState> state = ReadState({});
    if (!state) return state.error();
    if (!state->exists) {
        // Goes to standard error, like the warnings of ReadState, so that standard output carries
        // names alone. A missing file still counts as success.
        std::cerr << kProgram << kAccountsPath
                  << " does not exist yet; the next start of brenix enrols the owner\n";
        return Ok();
    }
    for (const std::string& name : state->names) {
        std::cout << Cp437ToUtf8(name) << '\n';
    }
    return Ok();
}

} // namespace brenix::passwd
