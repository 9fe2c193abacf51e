// "accounts.dat" contents through the account file parser and the login check. The input is: a byte of
// mode, the name and the password each ended by a 0 byte, then the file's contents. Each input is read
// and parsed as the login check reads the file; with mode 0xFF (0xFE: no file at all) the whole login
// check runs as well, in a folder of its own, which costs a password hash and so is kept rare.
//
// The parse keeps every line byte for byte, gives a name and hash only to a usable line, and finds the
// first usable line of a name; the login check answers or reports, never anything else.
#include <fcntl.h>
#include <unistd.h>

#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

#include "accounts/account_file.h"
#include "accounts/accounts.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/targets.h"

namespace brenix::fuzz {
namespace {

constexpr uint8_t kFullCheck = 0xFF;
constexpr uint8_t kFullCheckWithoutFile = 0xFE;
constexpr unsigned kCostlyShare = 32;

void WriteWhole(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the account file");
        done += static_cast<size_t>(n);
    }
}

// The parse's file lives in memory and is read by its path, as the login reads "accounts.dat".
const std::string& ParseFilePath(int& fd) {
    static int memfd = -1;
    static const std::string path = [] {
        memfd = ::memfd_create("accounts.dat", 0);
        if (memfd < 0) Fail("memfd_create failed");
        return "/proc/self/fd/" + std::to_string(memfd);
    }();
    fd = memfd;
    return path;
}

// Returns whether the file holds a usable line of the name.
bool CheckParse(std::string_view content, std::string_view name) {
    int fd = -1;
    const std::string& path = ParseFilePath(fd);
    if (::ftruncate(fd, 0) != 0) Fail("cannot empty the account file");
    WriteWhole(fd, content);

    std::vector<AccountLine> lines;
    const Result<bool> read = ScanAccountFile(path, [&](const AccountLine& line) {
        lines.push_back(line);
        return Ok();
    });
    Check(read.ok() && *read, "a readable file did not read");

    // The lines are the file's, each as it stands; an overlong one is damaged and not held.
    std::vector<std::string_view> expected;
    for (std::string_view rest = content; !rest.empty();) {
        const size_t end = rest.find('\n');
        expected.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    Check(lines.size() == expected.size(), "the lines are not the file's lines");
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool overlong = expected[i].size() > kMaxAccountLine;
        Check(lines[i].overlong == overlong, "a line was taken as overlong or not wrongly");
        Check(overlong ? lines[i].damaged && lines[i].text.empty() : lines[i].text == expected[i],
              "a line is not the file's line");
    }

    const AccountLine* first = nullptr;
    for (const AccountLine& line : lines) {
        Check(line.text.find('\n') == std::string::npos, "a line holds a line end");
        if (line.damaged) {
            Check(line.name.empty() && line.hash.empty(), "a damaged line has a name or hash");
        } else {
            Check(IsAccountName(line.name), "a usable line's name is not allowed");
            Check(!line.hash.empty(), "a usable line has no hash");
            const std::string account = line.name + ":" + line.hash;
            Check(line.text == account || line.text == account + "\r",
                  "a usable line's text is not name:hash, with or without a CR");
            if (first == nullptr && line.name == name) first = &line;
        }
        if (line.overlong) continue;
        const AccountLine again = ParseAccountLine(line.text);
        Check(again.damaged == line.damaged && again.name == line.name && again.hash == line.hash,
              "the same line parses differently");
    }
    const Result<std::optional<AccountLine>> found = FindAccountLine(path, name);
    Check(found.ok() && found->has_value() == (first != nullptr) &&
              (first == nullptr || (*found)->text == first->text),
          "FindAccountLine did not find the first usable line of the name");
    return first != nullptr;
}

void CheckFullLogin(std::string_view content, bool withFile, bool found, std::string_view name,
                    std::string_view password) {
    const std::string& folder = ScratchFolder();
    const std::string path = folder + "/accounts.dat";
    ::unlink(path.c_str());
    if (withFile) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) Fail("cannot create accounts.dat");
        WriteWhole(fd, content);
        ::close(fd);
    }
    const int outer = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (outer < 0 || ::chdir(folder.c_str()) != 0) Fail("cannot enter the scratch folder");

    FuzzHost& host = SharedHost();
    host.onKeyWait = [](FuzzHost&) { Fail("the login check of a readable file ended in a report"); };
    bool answered = false;
    bool allowed = false;
    RunInProgram(host, [&] {
        allowed = IsFirstStart() ? EnrolOwner(name, password) : CheckLogin(name, password);
        answered = true;
    });
    Check(answered, "the login check gave no answer");
    const bool usablePair = IsAccountName(name) && !password.empty();
    if (!usablePair) Check(!allowed, "an unusable name or password was let in");
    if (withFile && !found) Check(!allowed, "a name without a usable line was let in");
    if (!withFile) {
        Check(allowed == usablePair, "the first start did not enrol exactly a usable pair");
        const Result<std::optional<AccountLine>> enrolled = FindAccountLine(path, name);
        struct stat info {};
        const bool exists = ::lstat(path.c_str(), &info) == 0;
        Check(enrolled.ok() && (usablePair ? exists && enrolled->has_value() : !exists),
              "the first start left the wrong file");
    }

    if (::fchdir(outer) != 0) Fail("cannot leave the scratch folder");
    ::close(outer);
    ::unlink(path.c_str());
}

} // namespace

int FuzzAccounts(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> input(data, size);
    if (input.empty()) return 0;
    const uint8_t mode = input[0];
    const std::span<const uint8_t> after = input.subspan(1);
    std::string_view rest(reinterpret_cast<const char*>(after.data()), after.size());
    const size_t nameEnd = rest.find('\0');
    const std::string_view name = rest.substr(0, nameEnd);
    rest.remove_prefix(nameEnd == std::string_view::npos ? rest.size() : nameEnd + 1);
    const size_t passwordEnd = rest.find('\0');
    const std::string_view password = rest.substr(0, passwordEnd);
    rest.remove_prefix(passwordEnd == std::string_view::npos ? rest.size() : passwordEnd + 1);

    const bool found = CheckParse(rest, name);
    if (mode != kFullCheck && mode != kFullCheckWithoutFile) return 0;
    // An enrolment, and a refusal of a name without an account, each cost a hash at the usual limits
    // whatever the input: after the first, only one in kCostlyShare of them runs. A verification runs
    // every time, as its cost comes from the hash in the file.
    const bool withFile = mode == kFullCheck;
    const bool usablePair = IsAccountName(name) && !password.empty();
    const bool costly = withFile ? !(usablePair && found) : usablePair;
    static unsigned costlyRuns = 0;
    if (!costly || costlyRuns++ % kCostlyShare == 0) CheckFullLogin(rest, withFile, found, name, password);
    return 0;
}

} // namespace brenix::fuzz
