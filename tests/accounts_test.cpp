// The account records: the login check (CheckLogin) and the tool that keeps them (brenix-passwd). Every
// test runs in a fresh folder of its own as the current directory, since "accounts.dat" is looked for
// there.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sodium.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "support/files.h"
#include "support/test_host.h"

extern char** environ;

namespace brenix {
namespace {

namespace fs = std::filesystem;
using testing::RunInProgram;
using testing::TestHost;

constexpr const char* kFile = "accounts.dat";

std::string HashOf(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        ADD_FAILURE() << "no memory for a hash";
        return "";
    }
    return out;
}

bool Verifies(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::optional<std::string> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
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
        if (line.starts_with(std::string(name) + ":")) return line.substr(name.size() + 1);
    }
    return "";
}

std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder as the current directory; the tool's input and output files stand beside it, so that
// they never show among the folder's entries.
class AccountsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_GE(sodium_init(), 0);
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
        const int exitCode = RunInProgram(host, [&] {
            result = check();
            returned = true;
        });
        EXPECT_TRUE(returned) << "the check did not return";
        EXPECT_EQ(exitCode, 0);
        if (filesChanged != nullptr) *filesChanged = host.filesChanged;
        return result;
    }
    static bool Check(std::string_view name, std::string_view password, int* filesChanged = nullptr) {
        return InRun([&] { return CheckLogin(name, password); }, filesChanged);
    }
    static bool Enrol(std::string_view name, std::string_view password, int* filesChanged = nullptr) {
        return InRun([&] { return EnrolOwner(name, password); }, filesChanged);
    }
    static bool FirstStart() {
        return InRun([] { return IsFirstStart(); });
    }

    inline static std::string hashOfPw;
    inline static std::string hashOfEmpty;
    testing::TempFolder folder{"brenix-accounts"};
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
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string enrolled = ReadBytes(kFile).value();
    const std::string hash = HashInFile("Owner");
    EXPECT_EQ(enrolled, "Owner:" + hash + "\n");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_TRUE(Verifies(hash, "s3cret word"));
    EXPECT_EQ(enrolled.find("s3cret"), std::string::npos);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{kFile});

    struct Case {
        const char* name;
        const char* password;
        bool accepted;
    };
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
    EXPECT_FALSE(Enrol("Other", "pw")) << "an existing file was replaced";
    EXPECT_EQ(ReadBytes(kFile), enrolled) << "only the first start enrols";
}

TEST_F(AccountsTest, BadNamesAndEmptyPasswordsAreNeverEnrolledNorMatched) {
    struct Case {
        std::string name;
        std::string password;
    };
    const Case cases[] = {
        {"", "pw"},        {"a:b", "pw"},     {"tab\there", "pw"}, {"bell\x07", "pw"},
        {"rub\x7f", "pw"}, {"\x1b[0m", "pw"}, {"Owner", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\", password \"" + c.password + "\"");
        EXPECT_FALSE(Enrol(c.name, c.password));
        EXPECT_FALSE(fs::exists(kFile)) << "enrolled";

        // A line made for the very pair, as an editor could write it, still admits nobody.
        const std::string record = c.name + ":" + (c.password.empty() ? hashOfEmpty : hashOfPw) + "\n";
        WriteBytes(kFile, record);
        EXPECT_FALSE(Check(c.name, c.password));
        EXPECT_EQ(ReadBytes(kFile), record);
        fs::remove(kFile);
    }
}

TEST_F(AccountsTest, DamagedLinesAdmitNobodyAndTheOtherLinesStillWork) {
    const std::string cutHash = hashOfPw.substr(0, hashOfPw.rfind('$'));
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
    EXPECT_EQ(ReadBytes(kFile), content);
}

// The screen while the error report waits for its key.
std::vector<std::string> ReportOf(TestHost& host, const std::function<void()>& body, int& exitCode) {
    std::vector<std::string> shown;
    host.keys = {'k'};
    host.onKeyWait = [&](TestHost& h) { shown = h.Text(); };
    exitCode = RunInProgram(host, body);
    return shown;
}

bool ShowsError(const std::vector<std::string>& rows, const std::string& message) {
    const std::regex report(message + " in module BRENIX   at address [0-9A-F]{4}:[0-9A-F]{4}");
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return std::regex_match(row, report); });
}

// Runs a check (the login check, unless given) that must end the program with the report of `message`.
void ExpectReport(
    const std::string& message, const std::function<void()>& check = [] { CheckLogin("Owner", "pw"); }) {
    TestHost host;
    bool returned = false;
    int exitCode = -1;
    const auto rows = ReportOf(
        host,
        [&] {
            check();
            returned = true;
        },
        exitCode);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(ShowsError(rows, message)) << ::testing::PrintToString(rows);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(AccountsTest, AFileThatCannotBeReadEndsWithTheErrorReport) {
    // A pipe in the file's place must not hang the login either.
    for (const bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        ASSERT_EQ(pipe ? ::mkfifo(kFile, 0600) : ::mkdir(kFile, 0700), 0);
        ExpectReport("Path/File access error");
        fs::remove(kFile);
    }
}

TEST_F(AccountsTest, AFileThatIsRefusedIsPermissionDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    WriteBytes(kFile, "Owner:" + hashOfPw + "\n");
    fs::permissions(kFile, fs::perms::none);
    ExpectReport("Permission denied");
}

TEST_F(AccountsTest, AnEnrolmentThatCannotBeWrittenIsNotAccepted) {
    // The folder is gone: the file is missing, and no new one can be made.
    fs::remove(work);
    ExpectReport("Path/File access error", [] { EnrolOwner("Owner", "pw"); });
}

// --- brenix-passwd ---------------------------------------------------------------------------------

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class PasswdTest : public AccountsTest {
protected:
    // Runs the tool in the current folder with `input` as its standard input (a file, not a terminal).
    ToolResult Tool(const std::vector<std::string>& args, std::string_view input = "") {
        const fs::path in = root / "stdin";
        const fs::path out = root / "stdout";
        const fs::path err = root / "stderr";
        WriteBytes(in, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> argStrings{"brenix-passwd"};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStrings)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ToolResult result;
        const int spawned = posix_spawn(&pid, BRENIX_PASSWD_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << BRENIX_PASSWD_PROGRAM;
            return result;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadBytes(out).value_or("");
        result.err = ReadBytes(err).value_or("");
        return result;
    }
};

TEST_F(PasswdTest, AddsChangesListsAndDeletesKeepingDamagedLinesAsTheyStand) {
    const std::string junk = "junk line without a colon";
    const std::string broken = "carol:not a hash \xB0\xFF\r";
    const std::string bob = "bob:" + hashOfPw;
    WriteBytes(kFile, junk + "\n" + bob + "\n" + broken + "\n");
    // Left over from changes that were killed half way: nothing to trip over.
    WriteBytes("accounts.dat.tmp", "stray");
    WriteBytes("accounts.dat.XXXXXX", "stray");

    // Name and password come in UTF-8 and are kept as the code page 437 bytes the login line gives.
    ToolResult r = Tool({"Zoë"}, "Ägypten 1\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(ReadBytes(kFile).value());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], junk);
    EXPECT_EQ(lines[1], bob);
    EXPECT_EQ(lines[2], broken);
    ASSERT_TRUE(lines[3].starts_with("Zo\x89:$argon2id$")) << lines[3];
    EXPECT_TRUE(Verifies(lines[3].substr(4), "\x8Egypten 1"));

    r = Tool({"bob"}, "Changed pw"); // no line end before the end of the input
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string zoe = lines[3];
    lines = Lines(ReadBytes(kFile).value());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], junk);
    ASSERT_TRUE(lines[1].starts_with("bob:")) << lines[1];
    EXPECT_TRUE(Verifies(lines[1].substr(4), "Changed pw"));
    EXPECT_EQ(lines[2], broken);
    EXPECT_EQ(lines[3], zoe);

    r = Tool({"--list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "bob\nZoë\n");

    r = Tool({"--delete", "bob"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(kFile), junk + "\n" + broken + "\n" + zoe + "\n");

    struct stat info {};
    ASSERT_EQ(::stat(kFile, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{kFile, "accounts.dat.XXXXXX", "accounts.dat.tmp"}));
    EXPECT_EQ(ReadBytes("accounts.dat.tmp"), "stray");
}

TEST_F(PasswdTest, AddingToAMissingFileCreatesIt) {
    const ToolResult r = Tool({"alice"}, "first pw\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(kFile, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(Verifies(HashInFile("alice"), "first pw"));
    EXPECT_EQ(ReadBytes(kFile).value().find("first pw"), std::string::npos);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{kFile});
    EXPECT_TRUE(Check("alice", "first pw"));
}

TEST_F(PasswdTest, RefusedCommandsChangeNothingAndNeverShowThePassword) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string says;
    };
    // The passwords hold "Zq9", which must show nowhere.
    const Case cases[] = {
        {{"bad:name"}, "Zq9pw\n", 1, "':'"},
        {{" lead"}, "Zq9pw\n", 1, "begins with a blank"},
        {{"trail\t"}, "Zq9pw\n", 1, "ends with a blank"},
        {{"com,ma"}, "Zq9pw\n", 1, "comma"},
        {{"say\"hi\""}, "Zq9pw\n", 1, "double quote"},
        {{"ctl\x01"}, "Zq9pw\n", 1, "control character"},
        {{""}, "Zq9pw\n", 1, "empty"},
        {{"名前"}, "Zq9pw\n", 1, "code page 437"},
        {{std::string(256, 'n')}, "Zq9pw\n", 1, "255"},
        {{"alice"}, "\n", 1, "password is empty"},
        {{"alice"}, "", 1, "no password"},
        {{"alice"}, " Zq9pw\n", 1, "begins with a blank"},
        {{"alice"}, "Zq9pw \n", 1, "ends with a blank"},
        {{"alice"}, "Zq9,pw\n", 1, "comma"},
        {{"alice"}, "Zq9\"pw\"\n", 1, "double quote"},
        {{"alice"}, "Zq9\tpw\n", 1, "control character"},
        {{"alice"}, "Zq9\xE2\x82\xACpw\n", 1, "code page 437"}, // the euro sign
        {{"alice"}, "Zq9\xFF\xFEpw\n", 1, "code page 437"},     // not UTF-8
        {{"alice"}, "Zq9" + std::string(253, 'p') + "\n", 1, "255"},
        {{"bob"}, "Zq9,pw\n", 1, "comma"},
        {{"--delete", "nobody"}, "", 1, "no account"},
        {{"--delete", "a:b"}, "", 1, "no account"},
        {{}, "", 2, "usage"},
        {{"--bogus"}, "", 2, "unknown option"},
        {{"alice", "bob"}, "Zq9pw\n", 2, "usage"},
        {{"--delete"}, "", 2, "usage"},
        {{"--list", "bob"}, "", 2, "usage"},
    };
    const std::string content = "bob:" + hashOfPw + "\njunk\n";
    for (const bool fileExists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + (fileExists ? " on a file" : " without a file"));
            if (fileExists) WriteBytes(kFile, content);
            const ToolResult r = Tool(c.args, c.input);
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ((r.out + r.err).find("Zq9"), std::string::npos) << r.err;
            EXPECT_EQ(ReadBytes(kFile), fileExists ? std::optional<std::string>(content) : std::nullopt);
            EXPECT_EQ(FolderEntries(),
                      fileExists ? std::vector<std::string>{kFile} : std::vector<std::string>{});
            fs::remove(kFile);
        }
    }
}

TEST_F(PasswdTest, HelpNamesTheCommands) {
    const ToolResult r = Tool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* part : {"brenix-passwd NAME", "--delete NAME", "--list", "accounts.dat"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
    EXPECT_FALSE(fs::exists(kFile));
}

TEST_F(PasswdTest, AFileThatCannotBeReadIsReportedAndLeftAlone) {
    fs::create_directory(kFile);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--list"}, {"alice"}, {"--delete", "alice"}}) {
        const ToolResult r = Tool(args, "Zq9pw\n");
        EXPECT_EQ(r.exitCode, 1) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("cannot read accounts.dat"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_directory(kFile));
        EXPECT_TRUE(fs::is_empty(kFile));
    }
}

// Drives the tool on a pseudo-terminal: answers each prompt with the next line, and returns all the
// terminal showed.
ToolResult OnTerminal(const std::vector<std::string>& answers) {
    ToolResult result;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    if (pid == 0) {
        ::execl(BRENIX_PASSWD_PROGRAM, "brenix-passwd", "alice", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const char* prompts[] = {"Password for alice: ", "Retype the password: "};
    size_t answered = 0;
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        // A guard against a tool that never ends, not a measure of its speed.
        if (::poll(&ready, 1, 30000) <= 0) {
            ADD_FAILURE() << "the tool stopped answering; it showed: " << result.out;
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break; // the tool has closed the terminal
        result.out.append(buffer, static_cast<size_t>(got));
        if (answered < answers.size() && answered < 2 &&
            result.out.find(prompts[answered]) != std::string::npos) {
            const std::string line = answers[answered] + "\n";
            EXPECT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            ++answered;
        }
    }
    ::close(master);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(PasswdTest, TerminalPasswordIsReadTwiceWithoutEcho) {
    struct Case {
        const char* second;
        int exitCode;
    };
    const Case cases[] = {{"Plugh 2", 1}, {"Xyzzy 1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        const ToolResult r = OnTerminal({"Xyzzy 1", c.second});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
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

// A line's hash sets the work its check costs; one asking for hours or gigabytes is a damaged line.
TEST(AccountLines, HashesAskingForTooMuchWorkAreDamaged) {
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
    for (const auto& c : cases) {
        const AccountLine line = ParseAccountLine(std::string("owner:$argon2id$v=19$") + c.params + tail);
        EXPECT_EQ(line.damaged, c.damaged) << c.params;
    }
}

} // namespace
} // namespace brenix
