// The account records: the login check (CheckLogin) and the tool that keeps them (brenix-passwd). Every
// test runs in a fresh folder of its own as the current directory, since "accounts.dat" is looked for
// there.
#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "faults/fault_support.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/test_host.h"

namespace brenix {
namespace {

namespace fs = std::filesystem;
using testing::RunInProgram;
using testing::TestHost;

// Relative names, looked up in the current directory at the moment of use. The helpers below
// therefore read and write the fresh folder that SetUp has entered, and a test that needs a path
// from elsewhere builds it from `root` or `work`.
constexpr const char* kFile = "accounts.dat";
constexpr const char* kLockFile = "accounts.dat.lock";

// Makes a record hash with libsodium directly, apart from the code under test. The salt is random,
// so two hashes of one password differ as text: tests check a new hash with Verifies, not by
// comparing strings. The INTERACTIVE limits are the cost a login leaves alone, so an account line
// built from this hash is not rewritten by a successful check.
std::string HashOf(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        ADD_FAILURE() << "no memory for a hash";
        return "";
    }
    return out;
}

// The hash goes in as a zero-terminated string and the password by its length. An empty hash,
// which is what HashInFile gives for a missing account, fails to verify, so a missing line shows
// up as a failed expectation.
bool Verifies(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A missing file gives nullopt and an empty file gives an empty string, so comparing the result
// with nullopt proves that no file was made.
std::optional<std::string> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Truncating keeps the file that is there, with its mode, and changes just its bytes. The stream
// closes on return, so a program started next reads the full content.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Splits at '\n' and leaves a '\r' on its line, so CRLF files can be compared byte for byte. A
// last line end adds no empty entry, but a blank line in between counts: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // With no '\n' left, `end` is npos and substr takes the whole rest, so an unterminated
        // last line is kept too.
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The hash of the account line of `name`, or empty.
std::string HashInFile(std::string_view name) {
    const auto bytes = ReadBytes(kFile);
    if (!bytes) return "";
    for (const std::string& line : Lines(*bytes)) {
        // The colon is part of the prefix, so "bob" does not find the line of "bobby". The first
        // match wins, and whatever follows the colon comes back, including a '\r' from a CRLF
        // line.
        if (line.starts_with(std::string(name) + ":")) return line.substr(name.size() + 1);
    }
    return "";
}

std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    // Names beginning with a dot are included, which is how a forgotten temporary file would show.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder as the current directory; the tool's input and output files stand beside it, so that
// they never show among the folder's entries.
class AccountsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on
        // failure, so both 0 and 1 are good. PasswdTest inherits this set-up and runs it again in
        // the same process.
        ASSERT_GE(sodium_init(), 0);
        // Hashing is slow by design, so the two hashes are made once and shared by the tests of
        // both fixtures; the emptiness test skips the work when the second suite starts.
        if (hashOfPw.empty()) hashOfPw = HashOf("pw");
        if (hashOfEmpty.empty()) hashOfEmpty = HashOf("");
    }

    void SetUp() override { folder.Enter(); }

    // Runs `check` in a run of its own. A check that ended the program instead counts as a failure.
    // `filesChanged` counts what the host heard of files the check wrote.
    static bool InRun(const std::function<bool()>& check, int* filesChanged = nullptr) {
        TestHost host;
        bool result = false;
        bool returned = false;
        // EndProgram ends a run with exit code 0 as well, so the code alone cannot tell a check
        // that came back from one that ended the program. `returned` is set after the check and
        // makes that difference; `result` stays false if the check did not finish.
        const int exitCode = RunInProgram(host, [&] {
            result = check();
            returned = true;
        });
        EXPECT_TRUE(returned) << "the check did not return";
        EXPECT_EQ(exitCode, 0);
        // Assigned, not added up: a caller that passes the same variable to several checks sees
        // the count of the latest run alone.
        if (filesChanged != nullptr) *filesChanged = host.filesChanged;
        return result;
    }
    static bool Check(std::string_view name, std::string_view password, int* filesChanged = nullptr) {
        // CheckLogin needs a run around it because services such as FilesChanged and RaiseError
        // reach the host through Context(), which is bound only while RunWith is at work.
        return InRun([&] { return CheckLogin(name, password); }, filesChanged);
    }
    static bool Enrol(std::string_view name, std::string_view password, int* filesChanged = nullptr) {
        return InRun([&] { return EnrolOwner(name, password); }, filesChanged);
    }
    static bool FirstStart() {
        return InRun([] { return IsFirstStart(); });
    }

    inline static std::string hashOfPw;
    // A real hash of the empty password. A line made with it would match an empty password, so a
    // refusal must come from the rule against empty passwords and not from a hash that does not
    // fit.
    inline static std::string hashOfEmpty;
    testing::TempFolder folder{"brenix-accounts"};
    // `root` and `work` are initialised from `folder`, so they must stay declared after it. `work`
    // is the current directory of the test and lies inside `root`, where files go that must not
    // appear in FolderEntries.
    const fs::path root = folder.Root();
    const fs::path work = folder.Work();
};

// --- CheckLogin ------------------------------------------------------------------------------------

TEST_F(AccountsTest, FirstStartEnrolsTheOwnerAndLaterChecksUseTheRecord) {
    EXPECT_TRUE(FirstStart());
    EXPECT_FALSE(Check("Owner", "s3cret word")) << "a missing file admits nobody";
    EXPECT_FALSE(fs::exists(kFile)) << "a check enrolled";
    int filesChanged = 0;
    EXPECT_TRUE(Enrol("Owner", "s3cret word", &filesChanged));
    EXPECT_EQ(filesChanged, 1) << "the host hears of the new record file";
    EXPECT_FALSE(FirstStart());

    struct stat info {};
    ASSERT_EQ(::stat(kFile, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask drops the file type but keeps the set-id and sticky bits, so the mode must be
    // exactly 0600: read and write for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string enrolled = ReadBytes(kFile).value();
    const std::string hash = HashInFile("Owner");
    // Comparing the whole file, not just the one line, shows that enrolment writes a single
    // record, ended by '\n', and nothing beside it.
    EXPECT_EQ(enrolled, "Owner:" + hash + "\n");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_TRUE(Verifies(hash, "s3cret word"));
    EXPECT_EQ(enrolled.find("s3cret"), std::string::npos);
    // The lock file stays behind after the lock is let go, so it belongs to the expected folder. A
    // temporary file left from the write would be a third entry.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{kFile, kLockFile}));

    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    };
    // Every refused row differs from the accepted pair in one thing: the case of a letter in the
    // password, the case of the name, or the name itself.
    const Case cases[] = {
        {"Owner", "s3cret word", true},
        {"Owner", "s3cret Word", false},
        {"owner", "s3cret word", false}, // names keep their case
        {"Stranger", "s3cret word", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(c.name, c.password, &filesChanged), c.accepted) << c.name << " / " << c.password;
        EXPECT_EQ(filesChanged, 0) << "a check that writes nothing tells the host nothing";
    }
    // The pair is one that a first start would take, so the refusal can come only from the file
    // that already exists.
    EXPECT_FALSE(Enrol("Other", "pw")) << "an existing file was replaced";
    EXPECT_EQ(ReadBytes(kFile), enrolled) << "only the first start enrols";
}

TEST_F(AccountsTest, BadNamesAndEmptyPasswordsAreNeverEnrolledNorMatched) {
    struct Case {
        std::string name;
        std::string password;
    };
    const Case cases[] = {
        {"", "pw"}, {"tab\there", "pw"}, {"bell\x07", "pw"}, {"\x1b[0m", "pw"}, {"Owner", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\", password \"" + c.password + "\"");
        EXPECT_FALSE(Enrol(c.name, c.password));
        EXPECT_FALSE(fs::exists(kFile)) << "enrolled";

        // A line made for the very pair, as an editor could write it, still admits nobody.
        const std::string record = c.name + ":" + (c.password.empty() ? hashOfEmpty : hashOfPw) + "\n";
        // The hash fits the password of the pair, so the refusal has to come from the name or from
        // the empty password. For {"", "pw"} the line is a colon followed by a working hash.
        WriteBytes(kFile, record);
        EXPECT_FALSE(Check(c.name, c.password));
        EXPECT_EQ(ReadBytes(kFile), record);
        // The next round expects enrolment to leave no file, which would fail on the record
        // written here.
        fs::remove(kFile);
    }
}

TEST_F(AccountsTest, DamagedLinesAdmitNobodyAndTheOtherLinesStillWork) {
    // Cuts the last '$' and what follows it, which is the digest. The algorithm, cost and salt
    // remain, so the line looks like an account until its hash is taken apart.
    const std::string cutHash = hashOfPw.substr(0, hashOfPw.rfind('$'));
    // The hash text holds no ':', so "carol" joined straight to it has no separator and names no
    // account. The two lines of "frank" have the damaged one first: a search that stopped at the
    // first line of the name would refuse him.
    const std::string content = "no colon on this line\n"
                                "carol" +
                                hashOfPw +
                                "\n"
                                "dave:" +
                                cutHash +
                                "\n"
                                "frank:$argon2id$garbage\n"
                                "erin:" +
                                hashOfPw +
                                "\n"
                                "frank:" +
                                hashOfPw + "\n";
    WriteBytes(kFile, content);

    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"carol", false},
        {"dave", false},
        {"erin", true},
        {"frank", true}, // a damaged line of the name does not hide its working one
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.name, "pw"), c.accepted) << c.name;
    // A check does not repair or drop damaged lines. erin's and frank's hashes are at today's
    // cost, so their logins give no reason to rewrite the file either.
    EXPECT_EQ(ReadBytes(kFile), content);
}

// The screen while the error report waits for its key.
std::vector<std::string> ReportOf(TestHost& host, const std::function<void()>& body, int& exitCode) {
    std::vector<std::string> shown;
    host.keys = {'k'};
    // The rows have to be copied while the report waits, because EndProgram clears the text before
    // the run returns. If no key is ever waited for, the result stays empty and ShowsError finds
    // nothing in it.
    host.onKeyWait = [&](TestHost& h) { shown = h.Text(); };
    exitCode = RunInProgram(host, body);
    return shown;
}

bool ShowsError(const std::vector<std::string>& rows, const std::string& message) {
    // The address depends on the failing call, so any two groups of four hex digits will do.
    // regex_match needs the whole row to fit. The message goes in as a pattern: one with
    // characters special to regular expressions would have to be escaped first.
    const std::regex report(message + " in module BRENIX   at address [0-9A-F]{4}:[0-9A-F]{4}");
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return std::regex_match(row, report); });
}

// Runs a check (the login check, unless given) that must end the program with the report of `message`.
void ExpectReport(
    const std::string& message, const std::function<void()>& check = [] { CheckLogin("Owner", "pw"); }) {
    TestHost host;
    bool returned = false;
    // Starts at -1, so the later test for 0 holds only if the run really came back with the code
    // of a normal end.
    int exitCode = -1;
    const auto rows = ReportOf(
        host,
        [&] {
            check();
            returned = true;
        },
        exitCode);
    // RaiseError does not return, so the line after the check must not be reached. Together with
    // the report on the screen this shows that the failure ended the program and was not passed
    // back as a refused login.
    EXPECT_FALSE(returned);
    EXPECT_TRUE(ShowsError(rows, message)) << ::testing::PrintToString(rows);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(AccountsTest, AFileThatCannotBeReadEndsWithTheErrorReport) {
    // A pipe in the file's place must not hang the login either; a link to nothing is no first start.
    const struct {
        const char* what;
        std::function<int()> make;
    } cases[] = {
        {"a folder", [] { return ::mkdir(kFile, 0700); }},
        {"a pipe", [] { return ::mkfifo(kFile, 0600); }},
        {"a link to nothing", [] { return ::symlink("nowhere", kFile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.make(), 0);
        // Something stands at the name in all three cases, even if it is a link whose target is
        // missing. Taking it for a first start would let whoever types next become the owner.
        EXPECT_FALSE(FirstStart());
        ExpectReport("Path/File access error");
        // remove takes away an empty folder, a pipe or the link itself without following it, so
        // one call clears the place for the next case.
        fs::remove(kFile);
    }
    // Opening a dangling link with the create flag would make its target. That file must not
    // appear.
    EXPECT_FALSE(fs::exists("nowhere"));
}

TEST_F(AccountsTest, AFileThatIsRefusedIsPermissionDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    // The record is the very pair ExpectReport tries by default, so if the file could be read the
    // login would succeed and the report would not come.
    WriteBytes(kFile, "Owner:" + hashOfPw + "\n");
    fs::permissions(kFile, fs::perms::none);
    ExpectReport("Permission denied");
}

TEST_F(AccountsTest, AnEnrolmentThatCannotBeWrittenStoresNothingAndSaysWhy) {
    const struct {
        const char* what;
        std::function<void()> spoil;
        std::string failure;
        std::string note;
    } cases[] = {
        // A refusal of our own has no system words to show.
        {"the lock file a link", [] { ::symlink("elsewhere", kLockFile); }, "Cannot write the file",
         "accounts.dat.lock is a symbolic link, which is not followed"},
        // The folder is gone: the file is missing, and no new one can be made.
        {"the folder gone",
         [&] {
             // The link from the first case must go first, since fs::remove takes a folder away
             // only when it is empty. The process then stands in a deleted directory, where making
             // a file fails with "No such file or directory".
             fs::remove(kLockFile);
             fs::remove(work);
         },
         "No such file or directory",
         "cannot make the lock file accounts.dat.lock: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        TestHost host;
        // Starts as the opposite of what is expected, so a call that did not set it cannot pass
        // for one that reported NotWritten.
        Enrolment enrolment = Enrolment::Stored;
        std::string failure;
        bool returned = false;
        EXPECT_EQ(RunInProgram(host,
                               [&] {
                                   enrolment = EnrolFirstOwner("Owner", "pw", failure);
                                   returned = true;
                               }),
                  0);
        EXPECT_TRUE(returned) << "the enrolment ended the program: " << ::testing::PrintToString(host.Text());
        EXPECT_EQ(enrolment, Enrolment::NotWritten);
        EXPECT_EQ(failure, c.failure);
        // The two texts differ on purpose: `failure` is the short reason that LoginScreen fits
        // into a field row, while the note, sent through the host, names the file and what was not
        // stored.
        EXPECT_EQ(host.notes, std::vector<std::string>{c.note + "; the owner's account was not stored"});
        EXPECT_EQ(host.filesChanged, 0);
        // The path is built from `work` because the second case has removed the current directory,
        // where a relative name would find nothing in any event.
        EXPECT_FALSE(fs::exists(work / kFile));
    }
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

TEST(NothingStoredNotice, FitsTheFieldRowCuttingLongWordsAfterAWholeWord) {
    // The width is 42, as in the login's entry field. ". Nothing stored." takes 17 cells and
    // leaves 25, the exact length of "No such file or directory". A longer reason gets "...
    // Nothing stored.", which takes 19 and leaves 23: "Too many levels of" is 18, and "symbolic"
    // would make it 27, so the cut falls before that word. A single long word is cut at 23
    // letters, here after "w".
    const struct {
        const char* failure;
        const char* notice;
    } cases[] = {
        {"No space left on device", "No space left on device. Nothing stored."},
        {"No such file or directory", "No such file or directory. Nothing stored."}, // 42: just fits
        {"Too many levels of symbolic links", "Too many levels of... Nothing stored."},
        {"Value too large for defined data type", "Value too large for... Nothing stored."},
        {"Transport endpoint is not connected", "Transport endpoint is... Nothing stored."},
        {"Abcdefghijklmnopqrstuvwxyzabcdefghij", "Abcdefghijklmnopqrstuvw... Nothing stored."},
    };
    for (const auto& c : cases) {
        const std::string notice = NothingStoredNotice(c.failure, 42);
        EXPECT_EQ(notice, c.notice);
        EXPECT_LE(notice.size(), 42u) << notice;
    }
}

// --- brenix-passwd ---------------------------------------------------------------------------------

class PasswdTest : public AccountsTest {
protected:
    // Starts `program` (brenix-passwd unless given) in the test's folder with `input` as its standard
    // input (a file, not a terminal).
    testing::StartedProgram StartTool(const std::vector<std::string>& args, std::string_view input,
                                      const char* program = BRENIX_PASSWD_PROGRAM) {
        // The first argument is the program itself, as usual for a process; the caller's arguments
        // follow it.
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), args.begin(), args.end());
        testing::StartedProgram tool(arguments, {.folder = work, .input = std::string(input)});
        // The text after << is evaluated only when the expectation fails, so the result of Wait is
        // not asked for after a good start.
        EXPECT_TRUE(tool.Started()) << program << " " << *tool.Wait({});
        return tool;
    }

    testing::RunResult Tool(const std::vector<std::string>& args, std::string_view input = "") {
        return StartTool(args, input).Finish();
    }

    // brenix-replay on `script` in the test's folder, with the shipped font beside it.
    testing::RunResult Replay(const std::string& script) {
        // Copied once per test and left there, so after a replay the font is one of the folder's
        // entries. The script goes into `root` instead, out of the program's folder.
        if (!fs::exists("system2.qbf")) fs::copy_file(BRENIX_SHIPPED_FONT, "system2.qbf");
        WriteBytes(root / "script.txt", script);
        return StartTool({(root / "script.txt").string()}, "", BRENIX_REPLAY_PROGRAM).Finish();
    }
};

// Types `text` and Enter at the login line.
std::string Typed(std::string_view text) {
    // The text is put into the script as it is, so a line end in it would begin a new command. A
    // login needs two of these, name and password; a first start needs three, because the password
    // is typed twice.
    return "type " + std::string(text) + "\nkey Enter\n";
}

// Clicks "Ok" after the login, then "GO!" on the desktop.
constexpr std::string_view kOkThenGo = "mouse 225 360 left\nmouse 320 240\nmouse 40 467 left\n";

TEST_F(PasswdTest, AddsChangesListsAndDeletesKeepingDamagedLinesAsTheyStand) {
    const std::string junk = "junk line without a colon";
    // Bytes that are not UTF-8 and a '\r' at the end: a rewrite that decoded the line or trimmed
    // it would change it, and the comparisons below would show that.
    const std::string broken = "carol:not a hash \xB0\xFF\r";
    const std::string bob = "bob:" + hashOfPw;
    WriteBytes(kFile, junk + "\n" + bob + "\n" + broken + "\n");
    ::chmod(kFile, 0640); // as its owner set it: every change keeps it
    // Left over from a change that was killed half way: nothing to trip over.
    WriteBytes(".accounts.dat.brenix-new-Ab12Cd", "stray");
    WriteBytes("accounts.dat.tmp", "stray");

    // Name and password come in UTF-8 and are kept as the code page 437 bytes the login line gives.
    testing::RunResult r = Tool({"Zoë"}, "Ägypten 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(ReadBytes(kFile).value());
    // Three lines were there and the new account is added after them, so the old ones keep their
    // places.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], junk);
    EXPECT_EQ(lines[1], bob);
    EXPECT_EQ(lines[2], broken);
    ASSERT_TRUE(lines[3].starts_with("Zo\x89:$argon2id$")) << lines[3];
    // In code page 437 "ë" is the byte 0x89 and "Ä" is 0x8E. The name is thus three bytes, and
    // with its colon four, which is why the hash starts at offset 4.
    EXPECT_TRUE(Verifies(lines[3].substr(4), "\x8Egypten 1"));

    r = Tool({"bob"}, "Changed pw"); // no line end before the end of the input
    ASSERT_EQ(r.status, 0) << r.err;
    // Saved before `lines` is filled anew. It is compared as text, so changing bob must not make
    // zoe's hash again either.
    const std::string zoe = lines[3];
    lines = Lines(ReadBytes(kFile).value());
    // Still four lines: a changed password replaces the line in its place and does not add a
    // second one for the name.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], junk);
    ASSERT_TRUE(lines[1].starts_with("bob:")) << lines[1];
    EXPECT_TRUE(Verifies(lines[1].substr(4), "Changed pw"));
    EXPECT_EQ(lines[2], broken);
    EXPECT_EQ(lines[3], zoe);

    r = Tool({"--list"});
    EXPECT_EQ(r.status, 0);
    // The names come in file order, turned back into UTF-8. The two damaged lines are not on
    // standard output, so a script reading the list gets accounts alone.
    EXPECT_EQ(r.out, "bob\nZoë\n");

    r = Tool({"--delete", "bob"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(kFile), junk + "\n" + broken + "\n" + zoe + "\n");

    struct stat info {};
    ASSERT_EQ(::stat(kFile, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The leftover of the killed change went with the first change; a file of another name stays.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{kFile, kLockFile, "accounts.dat.tmp"}));
    EXPECT_EQ(ReadBytes("accounts.dat.tmp"), "stray");
}

TEST_F(PasswdTest, EveryChangeKeepsTheUsersCopiesAndRemovesOnlyAKilledWritersLeftover) {
    char weak[crypto_pwhash_STRBYTES];
    // The arguments after the password are its length, one pass, and 8192 bytes of memory. This is
    // far below today's cost, so a login with "old pw" has a reason to rewrite the file.
    ASSERT_EQ(crypto_pwhash_str(weak, "old pw", 6, 1, size_t{8} * 1024), 0);
    const std::string accounts = "owner:" + std::string(weak) + "\n";
    // Copies as a user makes them (cp accounts.dat accounts.dat.backup), some named as the writer's
    // temporary files were named in older versions, or nearly as they are named now.
    const std::vector<std::string> copies = {"accounts.dat.backup",
                                             "accounts.dat.2024Q4",
                                             "accounts.dat.old001",
                                             "accounts.dat.bak123",
                                             "accounts.dat.new-backup",
                                             "accounts.dat.new-Qz7Rb2",
                                             ".accounts.dat.new-Qz7Rb2",
                                             ".accounts.dat.brenix-new-Qz7Rb",
                                             ".accounts.dat.brenix-new-Qz7Rb23",
                                             "x.accounts.dat.brenix-new-Qz7Rb2"};
    // The writer's own name ends in six characters after "brenix-new-", as in "Qz7Rb2". Among the
    // copies are one with five, "Qz7Rb", one with seven, "Qz7Rb23", and one with something before
    // the leading dot, so a loose match on the beginning or the length would delete a user's file.
    for (const std::string& copy : copies)
        WriteBytes(copy, accounts);
    // Of the writer's own name, but no file it leaves: a folder, a link, and (where the test can make
    // one) a file of another user.
    const std::string folderOfTheName = ".accounts.dat.brenix-new-Dir123";
    const std::string linkOfTheName = ".accounts.dat.brenix-new-Lnk123";
    const std::string othersFile = ".accounts.dat.brenix-new-Nby123";
    fs::create_directory(folderOfTheName);
    // The target lies outside the program's folder and has content of its own, so that following
    // the link, whether to write or to delete, can be seen afterwards.
    WriteBytes(root / "linked", "linked");
    fs::create_symlink(root / "linked", linkOfTheName);
    // Giving a file to another user needs root, so this part is checked only in a run that has the
    // right to do it.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        WriteBytes(othersFile, accounts);
        ASSERT_EQ(::chown(othersFile.c_str(), faults::kNobody, faults::kNobody), 0) << std::strerror(errno);
    }
    const char* leftover = ".accounts.dat.brenix-new-Qz7Rb2"; // as a killed writer leaves its temporary file

    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"brenix-passwd adds an account",
         [&] {
             // Each change puts the account file into the state it needs, so the cases do not
             // depend on what an earlier one left.
             WriteBytes(kFile, accounts);
             const testing::RunResult r = Tool({"bob"}, "pw\n");
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(Verifies(HashInFile("bob"), "pw"));
         }},
        {"a login upgrades the weak hash",
         [&] {
             WriteBytes(kFile, accounts);
             const testing::RunResult r = Replay(Typed("owner") + Typed("old pw") + std::string(kOkThenGo));
             EXPECT_EQ(r.status, 0) << r.err;
             // Status 0 proves the login succeeded, but not that anything was written. Without a
             // new hash the case would check nothing about the clean-up, since no change would
             // have taken place.
             EXPECT_NE(HashInFile("owner"), weak) << "no upgrade happened";
         }},
        {"a first start enrols the owner",
         [&] {
             fs::remove(kFile);
             const testing::RunResult r =
                 Replay(Typed("owner") + Typed("new pw") + Typed("new pw") + std::string(kOkThenGo));
             EXPECT_EQ(r.status, 0) << r.err;
             EXPECT_TRUE(Verifies(HashInFile("owner"), "new pw"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, because the change before it has already removed it.
        WriteBytes(leftover, "half written");
        c.change();
        for (const std::string& copy : copies)
            EXPECT_EQ(ReadBytes(copy), accounts) << copy;
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(folderOfTheName)));
        // symlink_status looks at the link and not at its target. With plain status a link would
        // be reported as the regular file it points to.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkOfTheName)));
        EXPECT_EQ(ReadBytes(root / "linked"), "linked");
        if (asRoot) {
            EXPECT_EQ(ReadBytes(othersFile), accounts);
        }
    }
}

TEST_F(PasswdTest, AFileWithCrLfLineEndsLogsInAndARewriteKeepsItsLines) {
    // The '\r' is part of each string here and the '\n' is added on writing, so what Lines returns
    // later can be compared with these strings directly.
    const std::string note = "# edited elsewhere\r";
    const std::string bob = "bob:" + hashOfPw + "\r";
    const std::string carol = "carol:" + hashOfPw + "\r";
    WriteBytes(kFile, note + "\n" + bob + "\n" + carol + "\n");
    EXPECT_TRUE(Check("bob", "pw"));
    EXPECT_FALSE(Check("bob", "other"));
    const testing::RunResult login = Replay(Typed("carol") + Typed("pw") + std::string(kOkThenGo));
    EXPECT_EQ(login.status, 0) << login.err;
    // The first line has no colon and names no account, so the list holds two names, and neither
    // carries the '\r' of its line into the output.
    EXPECT_EQ(Tool({"--list"}).out, "bob\ncarol\n");

    // A new account gets a line of its own; the lines that stay, and the one that changes, keep
    // their ends.
    testing::RunResult r = Tool({"dave"}, "dave pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Tool({"bob"}, "new pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(ReadBytes(kFile).value());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], note);
    ASSERT_TRUE(lines[1].starts_with("bob:") && lines[1].ends_with("\r")) << lines[1];
    EXPECT_EQ(lines[2], carol);
    EXPECT_EQ(lines[3], "dave:" + HashInFile("dave"));
    EXPECT_TRUE(Check("bob", "new pw"));
    EXPECT_TRUE(Check("dave", "dave pw"));
}

TEST_F(PasswdTest, AddingToAMissingFileCreatesIt) {
    const testing::RunResult r = Tool({"alice"}, "first pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(kFile, &info), 0);
    // A new file gets 0600. An existing one keeps the mode it has, as the test with 0640 shows.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(Verifies(HashInFile("alice"), "first pw"));
    EXPECT_EQ(ReadBytes(kFile).value().find("first pw"), std::string::npos);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{kFile, kLockFile}));
    EXPECT_TRUE(Check("alice", "first pw"));
}

TEST_F(PasswdTest, RefusedCommandsChangeNothingAndNeverShowThePassword) {
    struct Case {
        std::vector<std::string> args;
        // Rows refused for a blank at an end or for a comma also hold a double quote. A comma or
        // an outer blank can be typed inside double quotes, and a later test accepts "smith,
        // john"; with a double quote in the text as well, that way is closed.
        std::string input;
        // 1 is for a request that was understood but refused or failed, 2 for a command line that
        // is itself wrong.
        int exitCode;
        std::string says;
    };
    // The passwords hold "Zq9", which must show nowhere.
    const Case cases[] = {
        {{" \"lead"}, "Zq9pw\n", 1, "begins with a blank"},
        {{"trail\"  "}, "Zq9pw\n", 1, "ends with a blank"},
        {{"com,ma\""}, "Zq9pw\n", 1, "holds a comma"},
        {{"\"hi\""}, "Zq9pw\n", 1, "begins with a double quote"},
        {{"tab\there"}, "Zq9pw\n", 1, "tab"},
        {{"ctl\x02"}, "Zq9pw\n", 1, "control character 2"},
        {{"esc\x1b[31m"}, "Zq9pw\n", 1, "control character 27"},
        {{""}, "Zq9pw\n", 1, "the name is empty"},
        {{"名前"}, "Zq9pw\n", 1, "code page 437"},
        {{std::string(256, 'n')}, "Zq9pw\n", 1, "256 characters"},
        {{"alice"}, "\n", 1, "password is empty"},
        {{"alice"}, "", 1, "no password"},
        {{"alice"}, " Zq9\"pw\n", 1, "the password begins with a blank"},
        {{"alice"}, "Zq9\"pw \n", 1, "the password ends with a blank"},
        {{"alice"}, "Zq9,\"pw\n", 1, "the password holds a comma"},
        {{"alice"}, "\"Zq9pw\"\n", 1, "the password begins with a double quote"},
        {{"alice"}, "Zq9\tpw\n", 1, "the password holds a tab"},
        {{"alice"}, "Zq9\x07pw\n", 1, "the password holds the control character 7"},
        {{"alice"}, "Zq9\xE2\x82\xACpw\n", 1, "code page 437"}, // the euro sign
        {{"alice"}, "Zq9\xFF\xFEpw\n", 1, "code page 437"},     // not UTF-8
        {{"alice"}, "Zq9" + std::string(253, 'p') + "\n", 1, "256 characters"},
        {{"bob"}, "Zq9,\"pw\n", 1, "comma"},
        {{"--delete", "nobody"}, "", 1, "no account"},
        {{"--delete", "a:b"}, "", 1, "no account"},
        {{}, "", 2, "usage"},
        {{"--bogus"}, "", 2, "unknown option"},
        {{"alice", "bob"}, "Zq9pw\n", 2, "usage"},
        {{"--delete"}, "", 2, "usage"},
        {{"--list", "bob"}, "", 2, "usage"},
        {{"--force", "bob"}, "Zq9pw\n", 2, "--force goes with --delete"},
    };
    // The second line is damaged. A refused command that rewrote the file and lost such lines
    // would be caught even if bob's account came through intact.
    const std::string content = "bob:" + hashOfPw + "\njunk\n";
    for (const bool fileExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + (fileExists ? " on a file" : " without a file"));
            if (fileExists) WriteBytes(kFile, content);
            const testing::RunResult r = Tool(c.args, c.input);
            EXPECT_EQ(r.status, c.exitCode);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ((r.out + r.err).find("Zq9"), std::string::npos) << r.err;
            // nullopt on the expected side means more than "no accounts": where no file was there
            // before, a refused command must not create even an empty one.
            EXPECT_EQ(ReadBytes(kFile), fileExists ? std::optional<std::string>(content) : std::nullopt);
            fs::remove(kLockFile); // made by a change that got as far as the lock
            EXPECT_EQ(FolderEntries(),
                      fileExists ? std::vector<std::string>{kFile} : std::vector<std::string>{});
            fs::remove(kFile);
        }
    }
}

TEST_F(PasswdTest, HelpNamesTheCommands) {
    const testing::RunResult r = Tool({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"brenix-passwd NAME", "--delete NAME", "--list", "accounts.dat"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_FALSE(fs::exists(kFile));
}

TEST_F(PasswdTest, AFileThatCannotBeReadIsReportedAndLeftAlone) {
    fs::create_directory(kFile);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list"}, {"alice"}, {"--delete", "alice"}}) {
        // The same input goes to all three commands, although just the add has a use for a
        // password; the failure to read the file must come out the same in each.
        const testing::RunResult r = Tool(args, "Zq9pw\n");
        EXPECT_EQ(r.status, 1) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("cannot read accounts.dat"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_directory(kFile));
        // The folder standing in the file's place must also have nothing written into it.
        EXPECT_TRUE(fs::is_empty(kFile));
    }
}

// Drives the tool on a pseudo-terminal: answers each prompt with the next line, and returns all the
// terminal showed.
testing::RunResult OnTerminal(const std::vector<std::string>& answers) {
    testing::StartedProgram tool = testing::StartedProgram::OnTerminal({BRENIX_PASSWD_PROGRAM, "alice"});
    if (!tool.Started()) {
        ADD_FAILURE() << "brenix-passwd " << *tool.Wait({});
        return *tool.Wait({});
    }
    std::string shown;
    const char* prompts[] = {"Password for alice: ", "Retype the password: "};
    // How many prompts have been answered, and so the index of the prompt to look for next. The
    // two prompts have different words, so the first one, which stays in `shown`, cannot be taken
    // for the second.
    size_t answered = 0;
    for (;;) {
        pollfd ready{tool.Terminal(), POLLIN, 0};
        // A guard against a tool that never ends, not a measure of its speed.
        if (::poll(&ready, 1, 30000) <= 0) {
            ADD_FAILURE() << "the tool stopped answering; it showed: " << shown;
            tool.Signal(SIGKILL);
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(tool.Terminal(), buffer, sizeof buffer);
        // On Linux, reading the master side after the last user of the terminal has closed it
        // fails with EIO instead of giving 0, so a negative result is the normal end here as well.
        if (got <= 0) break; // the tool has closed the terminal
        shown.append(buffer, static_cast<size_t>(got));
        // The search runs over everything shown so far and not just the last read, so a prompt
        // that arrives in two pieces is still found. At most one line is sent per read, and not
        // before its prompt is there.
        if (answered < answers.size() && answered < 2 && shown.find(prompts[answered]) != std::string::npos) {
            const std::string line = answers[answered] + "\n";
            EXPECT_EQ(::write(tool.Terminal(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ++answered;
        }
    }
    testing::RunResult result = tool.Finish();
    // The tool writes its messages to the terminal as well, so the caller finds prompts and errors
    // together in `out`.
    result.out = shown;
    return result;
}

TEST_F(PasswdTest, TerminalPasswordIsReadTwiceWithoutEcho) {
    struct Case {
        const char* second;
        int exitCode;
    };
    // The order matters: the differing pair comes first, while there is no account file, and must
    // leave none. The matching pair then creates it.
    const Case cases[] = {{"Plugh 2", 1}, {"Xyzzy 1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const testing::RunResult r = OnTerminal({"Xyzzy 1", c.second});
        EXPECT_EQ(r.status, c.exitCode) << r.out;
        EXPECT_EQ(r.out.find("Xyzzy"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Plugh"), std::string::npos) << r.out;
        if (c.exitCode != 0) {
            EXPECT_NE(r.out.find("passwords differ"), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(kFile));
        } else {
            EXPECT_TRUE(Verifies(HashInFile("alice"), "Xyzzy 1"));
        }
    }
}

TEST_F(PasswdTest, ANameWithACommaIsTakenAndTheLoginTakesItInQuotes) {
    const testing::RunResult r = Tool({"smith, john"}, "pw of john\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Added the account smith, john.\n"
                     "At the login, type the name as \"smith, john\" (with the double quotes).\n");
    EXPECT_TRUE(Verifies(HashInFile("smith, john"), "pw of john"));

    // The whole program, as a user runs it: the name typed at the login line in double quotes.
    const testing::RunResult replay =
        Replay("type \"smith, john\"\nkey Enter\ntype pw of john\nkey Enter\ntext " +
               (root / "screen.txt").string() + "\nmouse 385 360 left\n");
    // The last script line clicks inside "Cancel" (310 < 385 < 460 and 350 < 360 < 370), which
    // ends the program with code 0. The screen is saved before the click, because EndProgram
    // clears the text.
    EXPECT_EQ(replay.status, 0) << replay.err;
    const std::vector<std::string> screen = Lines(ReadBytes(root / "screen.txt").value_or(""));
    ASSERT_GE(screen.size(), 15u);
    // Rows and columns on the screen count from 1, indices from 0: the login puts the name prompt
    // at row 12, column 20, which is screen[11] from offset 19. The line editor adds "? ", and the
    // quotes stay visible although they are not part of the name.
    EXPECT_TRUE(screen[11].substr(19).starts_with("Login Name ? \"smith, john\" ")) << screen[11];
    EXPECT_TRUE(screen[14].substr(19).starts_with("Password Accepted... Click ok to continue."))
        << screen[14];
}

TEST_F(PasswdTest, NamesWithColonsAndControlCharactersTheLineEntersAreTaken) {
    // Ctrl+A and Ctrl+Z enter their characters at the login line; the name runs to the last ':'.
    for (const std::string name : {"a:b", "ctl\x01z\x1A", "end:"}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const testing::RunResult r = Tool({name}, "the pw\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Check(name, "the pw"));
        EXPECT_FALSE(Check(name, "other"));
    }
    // The account is "a:b", and its line starts "a:b:$argon2id$". Splitting at the first colon
    // would give the name "a" and a broken hash; the last colon gives the name that was added.
    EXPECT_FALSE(Check("a", "the pw"));
    // Names with control characters are listed as the PC shows them, and never reach the terminal raw.
    const testing::RunResult list = Tool({"--list"});
    // Code page 437 shows the byte 1 as a smiling face (U+263A) and the byte 0x1A as an arrow to
    // the right (U+2192). These are printed in place of the control characters.
    EXPECT_EQ(list.out, "a:b\nctl\u263Az\u2192\nend:\n");
}

TEST_F(PasswdTest, RefusalsQuoteTheNameWithItsControlCharactersEscaped) {
    // Sent raw, these bytes would tell many terminals to change the window's title. In the
    // expected message the escape and the bell are each written out as four plain characters.
    testing::RunResult r = Tool({"--delete", "x\x1b]0;owned\x07"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenix-passwd: accounts.dat does not exist, so there is no account x\\x1B]0;owned\\x07\n");
    // A C1 control (here CSI, U+009B) is escaped too; it is no character of code page 437 either.
    r = Tool({"x\xC2\x9B"
              "2J"},
             "pw\n");
    EXPECT_EQ(r.status, 1);
    // Just the character that cannot be typed is quoted, as its two UTF-8 bytes; the "x" before it
    // and the "2J" after it are left out.
    EXPECT_EQ(r.err,
              "brenix-passwd: the name cannot be typed at the login: \"\\xC2\\x9B\": not a code page 437 "
              "character\n");
}

TEST_F(PasswdTest, DeletingTheLastAccountNeedsForceAndThenMakesAFirstStart) {
    ASSERT_EQ(Tool({"alice"}, "pw\n").status, 0);
    ASSERT_EQ(Tool({"bob"}, "pw\n").status, 0);
    WriteBytes(kFile, ReadBytes(kFile).value() + "kept junk\n");
    // Deleting bob needs no --force, since alice remains, and the damaged line does not stand in
    // the way: it is a problem only when the whole file would go.
    testing::RunResult r = Tool({"--delete", "bob"});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string before = ReadBytes(kFile).value();
    r = Tool({"--delete", "alice"});
    EXPECT_EQ(r.status, 1);
    // Compared at the end of the text and not as a whole, because warnings about the damaged line
    // may come before the refusal.
    EXPECT_TRUE(
        r.err.ends_with("brenix-passwd: alice is the last account: without it nobody can log in, and "
                        "the next start of brenix enrols a new owner. Give --force to delete it all the "
                        "same\n"))
        << r.err;
    EXPECT_EQ(ReadBytes(kFile), before);
    EXPECT_TRUE(Check("alice", "pw"));

    // With damaged lines beside it, removing the file would lose them: refused.
    const std::string alice = "alice:" + HashInFile("alice") + "\n";
    // One byte longer than the longest line that can be an account, so it must count as damaged on
    // its length alone.
    const std::string overlong(kMaxAccountLine + 1, 'x');
    const struct {
        std::string content;
        std::string says;
    } damaged[] = {
        {before, "holds 1 damaged line, which removing the file would lose: remove it or the file by hand"},
        {"\n" + alice + "junk\n" + overlong + "\n\n",
         "holds 2 damaged lines, which removing the file would lose: remove them or the file by hand"},
    };
    // The second content has five lines: a blank one, alice, "junk", the overlong one and another
    // blank. Two of them are damaged, which also brings the plural wording of the message.
    for (const auto& c : damaged) {
        WriteBytes(kFile, c.content);
        r = Tool({"--delete", "alice", "--force"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.ends_with("brenix-passwd: alice is the last account, and accounts.dat also " +
                                    c.says + "; nothing was changed\n"))
            << r.err;
        EXPECT_EQ(ReadBytes(kFile), c.content);
    }

    // Blank lines are no damage.
    WriteBytes(kFile, alice + "\n");
    r = Tool({"--delete", "alice", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Deleted the last account alice and removed accounts.dat; the next start of brenix "
                     "enrols a new owner.\n");
    EXPECT_FALSE(fs::exists(kFile));
    // With the file removed the program is back at its beginning, and the next enrolment succeeds
    // although accounts had existed before.
    EXPECT_TRUE(FirstStart());
    EXPECT_TRUE(Enrol("carol", "new pw"));
}

TEST_F(PasswdTest, EightAddsAtOnceKeepAllEight) {
    constexpr int kAdds = 8;
    std::vector<testing::StartedProgram> adds;
    adds.reserve(kAdds);
    for (int i = 0; i < kAdds; ++i)
        adds.push_back(StartTool({"user" + std::to_string(i)}, "pw " + std::to_string(i) + "\n"));
    // All eight are started before the first is waited for, so that they overlap. Each change
    // rewrites the file from what it has read; without the lock, one could put back a state that
    // lacks another's account.
    for (testing::StartedProgram& add : adds) {
        const testing::RunResult r = add.Finish();
        EXPECT_EQ(r.status, 0) << r;
    }
    // The count catches a line written twice, and the loop after it a line that is missing or
    // carries another user's hash.
    EXPECT_EQ(Lines(ReadBytes(kFile).value_or("")).size(), static_cast<size_t>(kAdds));
    for (int i = 0; i < kAdds; ++i)
        EXPECT_TRUE(Verifies(HashInFile("user" + std::to_string(i)), "pw " + std::to_string(i))) << i;
}

TEST_F(PasswdTest, ADeleteRacingAnAddKeepsBothEveryTime) {
    // This account stays through all rounds, so no victim is ever the last account. Otherwise a
    // delete that got in before the add would be refused for want of --force.
    ASSERT_EQ(Tool({"keeper"}, "pw\n").status, 0);
    for (int round = 0; round < 20; ++round) {
        const std::string victim = "victim" + std::to_string(round);
        const std::string added = "added" + std::to_string(round);
        ASSERT_EQ(Tool({victim}, "pw\n").status, 0);
        // The add hashes its password before it takes the lock, so the two meet at the file.
        testing::StartedProgram add = StartTool({added}, "pw\n");
        testing::StartedProgram remove = StartTool({"--delete", victim}, "");
        const testing::RunResult removed = remove.Finish();
        const testing::RunResult addedResult = add.Finish();
        EXPECT_EQ(removed.status, 0) << removed.err;
        EXPECT_EQ(addedResult.status, 0) << addedResult.err;
        const std::string file = ReadBytes(kFile).value_or("");
        EXPECT_EQ(HashInFile(victim), "") << "round " << round << ": the delete was lost";
        EXPECT_NE(HashInFile(added), "") << "round " << round << ": the add was lost";
    }
    // The keeper and one added account from each of the 20 rounds; all 20 victims are gone.
    EXPECT_EQ(Lines(ReadBytes(kFile).value_or("")).size(), 21u);
}

TEST_F(PasswdTest, AChangeWhileAnotherHoldsTheLockWaitsThenGivesUp) {
    WriteBytes(kFile, "bob:" + hashOfPw + "\n");
    // O_CLOEXEC matters here. A flock lasts until every copy of the descriptor is closed, so a
    // tool that inherited this one would keep the lock alive itself after the test had closed it.
    const int held = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The lock is not let go during this call, so the test takes the tool's full wait of 5
    // seconds.
    const testing::RunResult r = Tool({"alice"}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "brenix-passwd: another change of accounts.dat is under way (for more than 5 seconds); nothing was "
        "changed\n");
    EXPECT_EQ(ReadBytes(kFile), "bob:" + hashOfPw + "\n");

    // A change that starts while the lock is held goes ahead as soon as it is let go.
    testing::StartedProgram waiting = StartTool({"carol"}, "pw\n");
    ::usleep(300000);
    ::close(held);
    // Closing the descriptor has released the lock. The 300 ms before it give the tool time to
    // begin waiting and are well inside its limit; the result is the same if the tool was slower
    // and found the lock already free.
    const testing::RunResult after = waiting.Finish();
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_TRUE(Verifies(HashInFile("carol"), "pw"));
}

// Whether the readable memory of the stopped process `pid` holds `secret`. Mappings of more than 1 GiB
// are the sanitizers' shadow memory, mostly never touched, and are skipped.
bool MemoryHolds(pid_t pid, std::string_view secret) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream maps(proc + "/maps");
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (!maps || mem < 0) {
        ADD_FAILURE() << "cannot read the memory of " << proc << ": " << std::strerror(errno);
        return false;
    }
    std::vector<char> chunk(1 << 20);
    bool found = false;
    for (std::string line; !found && std::getline(maps, line);) {
        unsigned long from = 0, to = 0;
        // Four permission characters such as "r-xp" and the terminating zero.
        char perms[5] = {};
        // A mapping without read permission cannot belong to the readable memory searched here,
        // and a line that does not parse gives no range to read.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
        if (to - from > (1ul << 30)) continue;
        std::string window; // what was read, less all but the last bytes a match could start in
        for (unsigned long at = from; at < to && !found; at += chunk.size()) {
            const ssize_t got = ::pread(mem, chunk.data(), std::min<unsigned long>(chunk.size(), to - at),
                                        static_cast<off_t>(at));
            // Some mappings are listed as readable but refuse to be read this way. The search
            // gives up on that mapping and goes on with the next.
            if (got <= 0) break;
            window.append(chunk.data(), static_cast<size_t>(got));
            found = window.find(secret) != std::string::npos;
            // Keeps one byte less than the secret's length. For a password of 23 bytes that is 22,
            // enough to find a match lying across two chunks, while the window stays little larger
            // than one chunk.
            window.erase(0, window.size() - std::min(window.size(), secret.size() - 1));
        }
    }
    ::close(mem);
    return found;
}

TEST_F(PasswdTest, ThePasswordIsGoneWhileTheToolWaitsForTheLock) {
    WriteBytes(kFile, "bob:" + hashOfPw + "\n");
    Result<AccountLock> lock = LockAccountFile(kFile);
    ASSERT_TRUE(lock) << lock.error().message;
    // Held in an optional so that reset() can let the lock go at a chosen moment, before the end
    // of the test.
    std::optional<AccountLock> held(std::move(lock).value());
    // The watch begins after the test has opened the lock file itself and before the tool starts,
    // so the open it reports for that name is the tool's.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, work.c_str(), IN_OPEN), 0) << std::strerror(errno);

    // The tool hashes the password before it goes for the lock: once it opens the lock file, it is
    // stopped there and its memory searched.
    const std::string name = "alice-of-the-wait";
    const std::string password = "Zq9 held no longer 4711";
    testing::StartedProgram tool = StartTool({name}, password + "\n");
    const bool atTheLock =
        faults::AwaitFile(watch, tool, [](const std::string& file) { return file == kLockFile; });
    ::close(watch);
    if (atTheLock) {
        tool.Signal(SIGSTOP);
        // Once it has stopped, or ended: it is left for Finish to reap.
        siginfo_t stopped{};
        // SIGSTOP takes effect some time after it is sent, and memory must not be searched while
        // the tool still runs. WNOWAIT leaves the state to be collected again, so Finish can still
        // wait for the process.
        EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(tool.Pid()), &stopped, WSTOPPED | WEXITED | WNOWAIT), 0);
        EXPECT_EQ(stopped.si_pid, tool.Pid());
        // The control for the search: the name is still needed and must be found. Without this, a
        // search that read nothing at all would look like a password properly wiped.
        EXPECT_TRUE(MemoryHolds(tool.Pid(), name))
            << "the search finds nothing, not even the name it was given";
        EXPECT_FALSE(MemoryHolds(tool.Pid(), password)) << "the password is kept through the wait";
        held.reset();
        tool.Signal(SIGCONT);
    }
    // Does nothing if the lock has already gone. It serves the path where the tool was not seen at
    // the lock, so that Finish does not wait for a tool held up by this test.
    held.reset();
    const testing::RunResult r = tool.Finish();
    EXPECT_TRUE(atTheLock) << "the tool never went for the lock: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Verifies(HashInFile(name), password));
}

TEST_F(PasswdTest, ALinkInThePlaceOfTheFileIsRefusedWithTheTrueReason) {
    fs::create_symlink("nowhere", kFile);
    testing::RunResult r = Tool({"alice"}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "brenix-passwd: cannot read accounts.dat: it is a symbolic link to nothing; nothing was "
                     "changed\n");
    // Writing through the dangling link would have made its target in the program's folder.
    EXPECT_FALSE(fs::exists(root / "work" / "nowhere"));

    fs::remove(kFile);
    WriteBytes("real.dat", "bob:" + hashOfPw + "\n");
    fs::create_symlink("real.dat", kFile);
    // This time the link leads to a good account file, so reading would work. The refusal is about
    // the kind of file, and its message differs from the one for a link to nothing.
    r = Tool({"alice"}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "brenix-passwd: accounts.dat is not a regular file (a symbolic link), so it is left alone; "
              "nothing was changed\n");
    EXPECT_EQ(ReadBytes("real.dat"), "bob:" + hashOfPw + "\n");
}

TEST_F(PasswdTest, AHugeLineIsKeptByteForByteWithoutBeingHeld) {
    // A line far longer than any account line: damaged, and copied through as it stands.
    const std::string junk(3 * 1024 * 1024 + 17, 'j');
    const std::string bob = "bob:" + hashOfPw;
    // The third line ends in what looks like an account of bob and has no line end. A reader that
    // took a long line in pieces could mistake its tail for a line of its own.
    WriteBytes(kFile, bob + "\n" + junk + "\n" + junk + "bob:" + hashOfPw);
    const testing::RunResult r = Tool({"alice"}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: line 2 of accounts.dat holds no usable account"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("warning: line 3 of accounts.dat"), std::string::npos) << r.err;
    const std::string now = ReadBytes(kFile).value();
    // The last line gains the '\n' it lacked. Without it alice's record would be joined to the
    // damaged line and be lost with it.
    const std::string kept = bob + "\n" + junk + "\n" + junk + "bob:" + hashOfPw + "\n";
    ASSERT_TRUE(now.starts_with(kept));
    EXPECT_TRUE(Verifies(HashInFile("alice"), "pw"));
    EXPECT_TRUE(Check("bob", "pw"));
}

// --- damaged lines named at start -------------------------------------------------------------------

// Counts "warning: line N" lines in brenix-passwd's standard error.
size_t Warnings(const std::string& err) {
    size_t count = 0;
    for (const std::string& line : Lines(err)) {
        // The prefix reaches to the word "line", so other warnings and error messages of the tool
        // are not counted.
        if (line.starts_with("brenix-passwd: warning: line ")) ++count;
    }
    return count;
}

TEST_F(PasswdTest, DamagedLinesAreNamedOnceAtStartOnStandardError) {
    const std::string owner = "owner:" + hashOfPw;
    // The owner's record without its digest: the name is still readable, but no password can
    // match.
    const std::string tornOwner = "owner:" + hashOfPw.substr(0, hashOfPw.rfind('$'));
    const std::string one =
        "accounts.dat holds 1 damaged line, which no login can use: brenix-passwd --list shows it";
    const std::string three =
        "accounts.dat holds 3 damaged lines, which no login can use: brenix-passwd --list shows them";
    // A refused try, then the right pair: the note comes once, not at every try. "GO!" ends the run
    // with status 0 only once the login has let the pair in.
    const std::string twoTries =
        Typed("owner") + Typed("wrong") + Typed("owner") + Typed("pw") + std::string(kOkThenGo);
    const struct {
        const char* what;
        std::optional<std::string> file;
        std::string script;
        int status;
        std::string note; // empty: none
    } cases[] = {
        {"no file: a first start", std::nullopt,
         Typed("owner") + Typed("pw") + Typed("pw") + std::string(kOkThenGo), 0, ""},
        {"blank lines only beside the account", "\n" + owner + "\r\n\r\n\n", twoTries, 0, ""},
        {"one damaged line", "no colon here\n\n" + owner + "\n", twoTries, 0, one},
        {"three damaged lines",
         "no colon here\r\n" + owner + "\n" + tornOwner + "\n" + std::string(2000, 'j') + "\n", twoTries, 0,
         three},
        // The only account's line torn: every try is refused, and the note says where to look.
        {"the only account damaged", tornOwner + "\n",
         Typed("owner") + Typed("pw") + Typed("owner") + Typed("pw"), 3, one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(kFile);
        if (c.file) WriteBytes(kFile, *c.file);
        const testing::RunResult r = Replay(c.script);
        EXPECT_EQ(r.status, c.status) << r;
        // The expected text is the whole of standard error. LoginScreen looks for damaged lines
        // before its loop of tries, so a note repeated at the second try would fail the
        // comparison.
        std::string expected = c.note.empty() ? "" : "brenix-replay: " + c.note + "\n";
        if (c.status == 3)
            expected += "brenix-replay: the script ran out while the program waited for a key\n";
        EXPECT_EQ(r.err, expected);
        if (c.file) {
            // brenix-passwd --list shows as many as the note counts.
            const testing::RunResult list = Tool({"--list"});
            EXPECT_EQ(list.status, 0) << list;
            // The tool's warnings and the note at the start must agree on what counts as damaged:
            // 3, 1 or none. Blank lines count in neither, even where they hold a '\r'.
            EXPECT_EQ(Warnings(list.err), c.note == three ? 3u : c.note.empty() ? 0u : 1u) << list.err;
        }
    }
}

// --- hashes at the cost used now ----------------------------------------------------------------------

TEST_F(AccountsTest, AHashAtAnotherCostIsBroughtToTodaysByALoginAndStillLetsTheSamePasswordIn) {
    struct Case {
        const char* what;
        int algorithm;
        // libsodium takes the memory in bytes and writes it into the hash in KiB: 8 * 1024 here
        // becomes "m=8", and `ops` becomes "t=".
        unsigned long long ops;
        size_t mem;
    };
    const Case cases[] = {
        {"Argon2id at m=8 KiB, t=1", crypto_pwhash_ALG_ARGON2ID13, 1, size_t{8} * 1024},
        {"Argon2i at its lowest", crypto_pwhash_ALG_ARGON2I13, 3, size_t{8} * 1024},
        // Stronger is no better here: a check against it would take longer than a refused unknown name.
        {"Argon2id at t=3", crypto_pwhash_ALG_ARGON2ID13, 3, crypto_pwhash_MEMLIMIT_INTERACTIVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char old[crypto_pwhash_STRBYTES];
        const std::string password = "my pw";
        ASSERT_EQ(crypto_pwhash_str_alg(old, password.data(), password.size(), c.ops, c.mem, c.algorithm), 0);
        // A second account already at today's cost. The upgrade of one line must leave it, and the
        // line without a colon, exactly as they are.
        const std::string other = "zed:" + hashOfPw;
        WriteBytes(kFile, "# kept\nowner:" + std::string(old) + "\n" + other + "\n");
        ::chmod(kFile, 0640);

        // Tried before the right password, while the old hash is still there: a new hash may be
        // made only from a password that has just been proved right.
        EXPECT_FALSE(Check("owner", "wrong pw"));
        EXPECT_EQ(HashInFile("owner"), old) << "a refused login changed the hash";
        EXPECT_TRUE(Check("owner", password));
        const std::string upgraded = HashInFile("owner");
        EXPECT_NE(upgraded, old);
        // These are the INTERACTIVE limits as the hash text shows them: 64 MiB is 65536 KiB, with
        // two passes. A libsodium that changed those limits would need this text changed.
        EXPECT_TRUE(upgraded.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << upgraded;
        EXPECT_EQ(Lines(ReadBytes(kFile).value()),
                  (std::vector<std::string>{"# kept", "owner:" + upgraded, other}));
        struct stat info {};
        ASSERT_EQ(::stat(kFile, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u) << "the file's mode was not kept";
        EXPECT_TRUE(Check("owner", password));
        // A new hash would have a new salt and so a different text, even at the same cost. Equal
        // text therefore proves that the second login wrote nothing.
        EXPECT_EQ(HashInFile("owner"), upgraded) << "a hash at today's cost was made again";
        fs::remove(kFile);
    }
}

TEST_F(AccountsTest, ALoginGoesOnWhenTheUpgradeCannotBeWritten) {
    char weak[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(weak, "pw", 2, 1, size_t{8} * 1024), 0);
    const std::string content = "owner:" + std::string(weak) + "\n";
    WriteBytes(kFile, content);
    // The lock file is a folder: no change can take the lock.
    fs::create_directory(kLockFile);
    // A host of its own instead of Check, because the notes it received are needed below.
    TestHost host;
    bool accepted = false;
    EXPECT_EQ(RunInProgram(host, [&] { accepted = CheckLogin("owner", "pw"); }), 0);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(ReadBytes(kFile), content);
    EXPECT_EQ(host.notes,
              std::vector<std::string>{"cannot make the lock file accounts.dat.lock: Is a directory; the "
                                       "password's hash stays at its old cost until a later login"});
}

TEST_F(AccountsTest, WithAZeroWaitALockHeldElsewhereIsBusyAtOnce) {
    Result<AccountLock> held = LockAccountFile(kFile);
    ASSERT_TRUE(held) << held.error().message;
    // A flock belongs to one opening of the file and not to the process, so a second attempt from
    // the same process is refused just as another program's would be.
    const Result<AccountLock> busy = LockAccountFile(kFile, std::chrono::milliseconds(0));
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().errnum, kLockBusy) << busy.error().message;
    // Assigning an empty lock releases the one held. The attempt in the next line then succeeds,
    // and its own lock goes at the end of that statement.
    held = AccountLock(); // let go
    EXPECT_TRUE(LockAccountFile(kFile, std::chrono::milliseconds(0)));
}

TEST_F(PasswdTest, ALoginWhoseHashNeedsAnUpgradeGoesOnWhileAnotherChangeHoldsTheLock) {
    char weak[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(weak, "pw", 2, 1, size_t{8} * 1024), 0);
    const std::string content = "owner:" + std::string(weak) + "\n";
    WriteBytes(kFile, content);
    const Result<AccountLock> held = LockAccountFile(kFile); // for the whole run
    ASSERT_TRUE(held) << held.error().message;
    // "GO!" ends the program only once the desktop is up.
    const testing::RunResult r = Replay(Typed("owner") + Typed("pw") + std::string(kOkThenGo));
    EXPECT_EQ(r.status, 0) << r.err;
    // Another change under way is no failure worth a note: the upgrade is left for a later login
    // in silence. A lock file that cannot be made, by contrast, is reported to the host.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadBytes(kFile), content) << "the hash changed without the lock";
}

// A line's hash sets the work its check costs; one asking for hours or gigabytes is a damaged line.
TEST(AccountLines, HashesAskingForTooMuchWorkAreDamaged) {
    // The same salt and digest for all rows, so the cost parameters alone decide. Nothing is
    // hashed here; the line is judged by its text, before any of the work it asks for is done.
    const std::string tail = "$c29tZXNhbHRzb21lc2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    const struct {
        const char* params;
        bool damaged;
    } cases[] = {
        {"m=65536,t=2,p=1", false},  // what enrolment writes
        {"m=8,t=1,p=1", false},      // cheap is fine
        {"m=262144,t=4,p=1", false}, // the most it accepts
        {"m=65536,t=4000000000,p=1", true},
        {"m=4194304,t=2,p=1", true}, // 4 GiB
        {"m=65536,t=2,p=4", true},
        {"m=65536,t=2", true},
        {"m=65536,t=99999999999999,p=1", true},
    };
    // m is in KiB: the accepted limit of 262144 is 256 MiB. 4000000000 passes still fit an
    // unsigned 32-bit number, while 99999999999999 do not, so both a large value and one that
    // overflows must be refused. A missing "p=" is damage as well.
    for (const auto& c : cases) {
        const AccountLine line = ParseAccountLine(std::string("owner:$argon2id$v=19$") + c.params + tail);
        EXPECT_EQ(line.damaged, c.damaged) << c.params;
    }
}

} // namespace
} // namespace brenix
