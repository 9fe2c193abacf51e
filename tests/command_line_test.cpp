// Every program's command line read by the one parser of base/: the usage errors, --help and --version
// of each, run as a user runs them, with the words and exit statuses they have always had. And the
// parser's own rules, the same for every program.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/version.h"
#include "support/files.h"
#include "support/run_program.h"

namespace brenix {
namespace {

using testing::FilesIn;
using testing::RunProgram;
using testing::TempFolder;

// One run of one program and all that can be seen of it from outside. The rows of kCases fill the
// fields by position, so a field added or moved here means changing every row.
struct ProgramCase {
    // Goes in front of the arguments when the program is run, and opens the line that Shown makes
    // for a failure.
    const char* program;
    // Without the program itself. An empty list and a list with one empty string are different
    // cases: brenix answers {""} with "not ''", so an empty argument has to reach the program as
    // an argument and must not get lost on the way.
    std::vector<std::string> arguments;
    // In the rows, 0 goes with help and version and 2 with a usage error. An input that cannot be
    // read gives 1 from mkqbf, mkicon and gencharset but 2 from brenix-replay, so the status of a
    // new row has to be taken from the program concerned and not from its neighbours.
    int status;
    // Compared byte for byte, the closing newline included. In the rows for mistakes it is empty,
    // which demands that a complaint goes to standard error alone.
    std::string out; // all of standard output, or its first line where `helpText`
    // Lets the body of a help text be reworded without touching the table; only its first line is
    // pinned here, along with a least length. The rows for --version leave it false, so there
    // nothing may follow the version line.
    bool helpText;   // standard output is the help, its first line `out`
    // A control character in an argument must come back spelled out: brenix-passwd is given a
    // hyphen and the byte 1, and the row expects the hyphen followed by the four characters \x01,
    // so the raw byte does not reach the user's terminal. Where a usage text follows the
    // complaint, it is part of the comparison too, so a new option in a usage text means changing
    // each row that quotes it.
    std::string err; // all of standard error
};

// What each program answered, before they shared the parser, to each mistake and to --help and
// --version; the few cases that changed on purpose say what they did before.
const std::vector<ProgramCase> kCases = {
    // brenix-replay
    {BRENIX_REPLAY_PROGRAM, {"--help"}, 0, "Usage: brenix-replay [options] [SCRIPT]\n", true, ""},
    {BRENIX_REPLAY_PROGRAM, {"--version"}, 0, VersionLine("brenix-replay"), false, ""},
    {BRENIX_REPLAY_PROGRAM,
     {"-h"},
     2,
     "",
     false,
     "brenix-replay: unknown option '-h'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "brenix-replay: unknown option '--bogus'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--bogus=1"},
     2,
     "",
     false,
     "brenix-replay: unknown option '--bogus=1'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"-x"},
     2,
     "",
     false,
     "brenix-replay: unknown option '-x'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--no-mouse=1"},
     2,
     "",
     false,
     "brenix-replay: option '--no-mouse' takes no value\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--help=1"},
     2,
     "",
     false,
     "brenix-replay: option '--help' takes no value\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie"},
     2,
     "",
     false,
     "brenix-replay: option '--movie' needs a value\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--last-frame"},
     2,
     "",
     false,
     "brenix-replay: option '--last-frame' needs a value\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--dos-version"},
     2,
     "",
     false,
     "brenix-replay: option '--dos-version' needs a value\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--dos-version", "7"},
     2,
     "",
     false,
     "brenix-replay: --dos-version needs a version as X.YY, such as 3.30, not '7'\nTry 'brenix-replay "
     "--help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--dos-version=abc"},
     2,
     "",
     false,
     "brenix-replay: --dos-version needs a version as X.YY, such as 3.30, not 'abc'\nTry 'brenix-replay "
     "--help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--dos-version", "3.3"},
     2,
     "",
     false,
     "brenix-replay: --dos-version needs a version as X.YY, such as 3.30, not '3.3'\nTry 'brenix-replay "
     "--help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--last-frame="},
     2,
     "",
     false,
     "brenix-replay: --last-frame needs a file name\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie="},
     2,
     "",
     false,
     "brenix-replay: --movie needs a file name\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie-step", "5"},
     2,
     "",
     false,
     "brenix-replay: --movie-step needs a whole number of milliseconds from 10 to 60000, not '5'\nTry "
     "'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie", "m.gif", "--movie-step", "5"},
     2,
     "",
     false,
     "brenix-replay: --movie-step needs a whole number of milliseconds from 10 to 60000, not '5'\nTry "
     "'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie", "m.gif", "--movie-step", "abc"},
     2,
     "",
     false,
     "brenix-replay: --movie-step needs a whole number of milliseconds from 10 to 60000, not 'abc'\nTry "
     "'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--movie-step=100"},
     2,
     "",
     false,
     "brenix-replay: --movie-step goes with --movie FILE\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"a", "b"},
     2,
     "",
     false,
     "brenix-replay: only one SCRIPT can be given, not also 'b'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--", "--help"},
     2,
     "",
     false,
     "brenix-replay: cannot read --help: No such file or directory\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"-", "-"},
     2,
     "",
     false,
     "brenix-replay: only one SCRIPT can be given, not also '-'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--bogus", "--help"},
     2,
     "",
     false,
     "brenix-replay: unknown option '--bogus'\nTry 'brenix-replay --help'.\n"},
    {BRENIX_REPLAY_PROGRAM, {"--help", "--bogus"}, 0, "Usage: brenix-replay [options] [SCRIPT]\n", true, ""},
    {BRENIX_REPLAY_PROGRAM, {"--version", "--help"}, 0, VersionLine("brenix-replay"), false, ""},
    {BRENIX_REPLAY_PROGRAM,
     {"missing.txt"},
     2,
     "",
     false,
     "brenix-replay: cannot read missing.txt: No such file or directory\n"},
    {BRENIX_REPLAY_PROGRAM,
     {"--", "-x", "y"},
     2,
     "",
     false,
     "brenix-replay: only one SCRIPT can be given, not also 'y'\nTry 'brenix-replay --help'.\n"},
    // brenix-record
    {BRENIX_RECORD_PROGRAM, {"--help"}, 0, "Usage: brenix-record [--with-secrets] SCRIPT\n", true, ""},
    {BRENIX_RECORD_PROGRAM, {"--version"}, 0, VersionLine("brenix-record"), false, ""},
    {BRENIX_RECORD_PROGRAM,
     {},
     2,
     "",
     false,
     "brenix-record: needs the SCRIPT file to write\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "brenix-record: unknown option '--bogus'\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--with-secrets=1"},
     2,
     "",
     false,
     "brenix-record: unknown option '--with-secrets=1'\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"a", "b"},
     2,
     "",
     false,
     "brenix-record: only one SCRIPT can be given, not also 'b'\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--"},
     2,
     "",
     false,
     "brenix-record: needs the SCRIPT file to write\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--bogus", "--help"},
     2,
     "",
     false,
     "brenix-record: unknown option '--bogus'\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--help", "--bogus"},
     0,
     "Usage: brenix-record [--with-secrets] SCRIPT\n",
     true,
     ""},
    {BRENIX_RECORD_PROGRAM,
     {"-h"},
     2,
     "",
     false,
     "brenix-record: unknown option '-h'\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"no-such-folder/x"},
     2,
     "",
     false,
     "brenix-record: cannot make no-such-folder/x: No such file or directory\nTry 'brenix-record --help'.\n"},
    {BRENIX_RECORD_PROGRAM,
     {"--with-secrets"},
     2,
     "",
     false,
     "brenix-record: needs the SCRIPT file to write\nTry 'brenix-record --help'.\n"},
    // brenix
    {BRENIX_PROGRAM, {"--help"}, 0, "Usage: brenix [--here]\n", true, ""},
    {BRENIX_PROGRAM, {"--version"}, 0, VersionLine("brenix"), false, ""},
    {BRENIX_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--bogus'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"foo"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not 'foo'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--here", "--help"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--help'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--help", "--here"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--here'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--version", "x"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not 'x'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--here=1"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--here=1'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"-h"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '-h'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--help=1"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--help=1'\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {""},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not ''\nTry 'brenix --help'.\n"},
    {BRENIX_PROGRAM,
     {"--here", "--here"},
     2,
     "",
     false,
     "brenix: takes no arguments but --here, --help or --version, not '--here'\nTry 'brenix --help'.\n"},
    // brenix-passwd
    {BRENIX_PASSWD_PROGRAM, {"--help"}, 0, "usage: brenix-passwd NAME\n", true, ""},
    {BRENIX_PASSWD_PROGRAM, {"-h"}, 0, "usage: brenix-passwd NAME\n", true, ""},
    {BRENIX_PASSWD_PROGRAM, {"--version"}, 0, VersionLine("brenix-passwd"), false, ""},
    {BRENIX_PASSWD_PROGRAM,
     {},
     2,
     "",
     false,
     "brenix-passwd: no name given\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"a", "b"},
     2,
     "",
     false,
     "brenix-passwd: give one name only\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "brenix-passwd: unknown option --bogus\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--delete=x"},
     2,
     "",
     false,
     "brenix-passwd: unknown option --delete=x\nusage: brenix-passwd NAME\n       brenix-passwd --delete "
     "NAME [--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd "
     "--version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--delete"},
     2,
     "",
     false,
     "brenix-passwd: no name given\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--delete", "--list"},
     2,
     "",
     false,
     "brenix-passwd: --delete and --list do not go together\nusage: brenix-passwd NAME\n       brenix-passwd "
     "--delete NAME [--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       "
     "brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--force", "a"},
     2,
     "",
     false,
     "brenix-passwd: --force goes with --delete only\nusage: brenix-passwd NAME\n       brenix-passwd "
     "--delete NAME [--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       "
     "brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"--list", "a"},
     2,
     "",
     false,
     "brenix-passwd: --list takes no name\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM, {"--help", "--bogus"}, 0, "usage: brenix-passwd NAME\n", true, ""},
    {BRENIX_PASSWD_PROGRAM,
     {"--bogus", "--help"},
     2,
     "",
     false,
     "brenix-passwd: unknown option --bogus\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM, {"--version", "--help"}, 0, VersionLine("brenix-passwd"), false, ""},
    {BRENIX_PASSWD_PROGRAM,
     {"--"},
     2,
     "",
     false,
     "brenix-passwd: no name given\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    {BRENIX_PASSWD_PROGRAM,
     {"-\x01"
      ""},
     2,
     "",
     false,
     "brenix-passwd: unknown option -\\x01\nusage: brenix-passwd NAME\n       brenix-passwd --delete NAME "
     "[--force]\n       brenix-passwd --list\n       brenix-passwd --help\n       brenix-passwd --version\n"},
    // mkqbf
    {MKQBF_PROGRAM,
     {"--help"},
     0,
     "usage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n",
     true,
     ""},
    {MKQBF_PROGRAM, {"-h"}, 0, "usage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n", true, ""},
    {MKQBF_PROGRAM, {"--version"}, 0, VersionLine("mkqbf"), false, ""},
    {MKQBF_PROGRAM,
     {},
     2,
     "",
     false,
     "mkqbf: no SOURCE given\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf "
     "--dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "mkqbf: unknown option --bogus\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--bogus=1"},
     2,
     "",
     false,
     "mkqbf: unknown option --bogus\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--bold=1"},
     2,
     "",
     false,
     "mkqbf: --bold takes no value\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--space"},
     2,
     "",
     false,
     "mkqbf: --space wants a value\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--space", "300"},
     2,
     "",
     false,
     "mkqbf: --space wants a number from 0 to 255, not \"300\"\nusage: mkqbf [--space N] [--gap N] [--bold] "
     "[-o FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf "
     "--version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--space=x"},
     2,
     "",
     false,
     "mkqbf: --space wants a number from 0 to 255, not \"x\"\nusage: mkqbf [--space N] [--gap N] [--bold] "
     "[-o FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf "
     "--version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--gap", "-1"},
     2,
     "",
     false,
     "mkqbf: --gap wants a number from 0 to 255, not \"-1\"\nusage: mkqbf [--space N] [--gap N] [--bold] [-o "
     "FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry "
     "'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"-o", ""},
     2,
     "",
     false,
     "mkqbf: -o wants a file name\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"-o"},
     2,
     "",
     false,
     "mkqbf: -o wants a value\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf "
     "--dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--output="},
     2,
     "",
     false,
     "mkqbf: --output wants a file name\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n      "
     " mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--dump"},
     2,
     "",
     false,
     "mkqbf: --dump wants a FILE\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf "
     "--dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--dump", "--bold", "f"},
     2,
     "",
     false,
     "mkqbf: --dump only reads a font: it takes no --space, --gap, --bold or -o\nusage: mkqbf [--space N] "
     "[--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n      "
     " mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--pictures", "f"},
     2,
     "",
     false,
     "mkqbf: --pictures goes with --dump\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n     "
     "  mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"a", "b"},
     2,
     "",
     false,
     "mkqbf: more than one file given\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--dump", "-o", "x", "f"},
     2,
     "",
     false,
     "mkqbf: --dump only reads a font: it takes no --space, --gap, --bold or -o\nusage: mkqbf [--space N] "
     "[--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n      "
     " mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--help=1"},
     2,
     "",
     false,
     "mkqbf: --help takes no value\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"-o=x"},
     2,
     "",
     false,
     "mkqbf: unknown option -o=x\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf "
     "--dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--bogus", "--help"},
     2,
     "",
     false,
     "mkqbf: unknown option --bogus\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       "
     "mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"--space", "300", "--help"},
     2,
     "",
     false,
     "mkqbf: --space wants a number from 0 to 255, not \"300\"\nusage: mkqbf [--space N] [--gap N] [--bold] "
     "[-o FILE] SOURCE\n       mkqbf --dump [--pictures] FILE\n       mkqbf --help\n       mkqbf "
     "--version\nTry 'mkqbf --help'.\n"},
    // (mkqbf showed the help here before; --help and --version now end the reading everywhere)
    {MKQBF_PROGRAM, {"--version", "--help"}, 0, VersionLine("mkqbf"), false, ""},
    // (mkqbf read on after --help before, and refused --bogus)
    {MKQBF_PROGRAM,
     {"--help", "--bogus"},
     0,
     "usage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n",
     true,
     ""},
    {MKQBF_PROGRAM,
     {"--"},
     2,
     "",
     false,
     "mkqbf: no SOURCE given\nusage: mkqbf [--space N] [--gap N] [--bold] [-o FILE] SOURCE\n       mkqbf "
     "--dump [--pictures] FILE\n       mkqbf --help\n       mkqbf --version\nTry 'mkqbf --help'.\n"},
    {MKQBF_PROGRAM,
     {"missing.hex"},
     1,
     "",
     false,
     "mkqbf: cannot read missing.hex: No such file or directory\n"},
    // mkicon
    {MKICON_PROGRAM,
     {"--help"},
     0,
     "usage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n",
     true,
     ""},
    {MKICON_PROGRAM, {"-h"}, 0, "usage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n", true, ""},
    {MKICON_PROGRAM,
     {},
     2,
     "",
     false,
     "mkicon: which picture?\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n       mkicon "
     "--help\n"},
    {MKICON_PROGRAM,
     {"--bogus"},
     2,
     "",
     false,
     "mkicon: unknown option --bogus\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n       "
     "mkicon --help\n"},
    {MKICON_PROGRAM,
     {"a", "b"},
     2,
     "",
     false,
     "mkicon: only one picture, please\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n      "
     " mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--crop"},
     2,
     "",
     false,
     "mkicon: --crop needs X1,Y1,X2,Y2\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n      "
     " mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--crop", "1,2"},
     2,
     "",
     false,
     "mkicon: --crop needs X1,Y1,X2,Y2\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n      "
     " mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--size"},
     2,
     "",
     false,
     "mkicon: --size needs a number from 1 to 1024\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] "
     "PICTURE\n       mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--size", "0"},
     2,
     "",
     false,
     "mkicon: --size needs a number from 1 to 1024\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] "
     "PICTURE\n       mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--size", "2000"},
     2,
     "",
     false,
     "mkicon: --size needs a number from 1 to 1024\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] "
     "PICTURE\n       mkicon --help\n"},
    {MKICON_PROGRAM,
     {"-o"},
     2,
     "",
     false,
     "mkicon: -o needs a file name\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n       "
     "mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--output"},
     2,
     "",
     false,
     "mkicon: --output needs a file name\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n    "
     "   mkicon --help\n"},
    // (mkicon had no --version before)
    {MKICON_PROGRAM, {"--version"}, 0, VersionLine("mkicon"), false, ""},
    {MKICON_PROGRAM,
     {"p.png"},
     2,
     "",
     false,
     "mkicon: --size is needed\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n       mkicon "
     "--help\n"},
    {MKICON_PROGRAM,
     {"--size=16"},
     2,
     "",
     false,
     "mkicon: unknown option --size=16\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n      "
     " mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--bogus", "--help"},
     2,
     "",
     false,
     "mkicon: unknown option --bogus\nusage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n       "
     "mkicon --help\n"},
    {MKICON_PROGRAM,
     {"--help", "--bogus"},
     0,
     "usage: mkicon [--crop X1,Y1,X2,Y2] --size N [-o FILE] PICTURE\n",
     true,
     ""},
    {MKICON_PROGRAM,
     {"--size", "16", "missing.png"},
     1,
     "",
     false,
     "mkicon: cannot read missing.png: No such file or directory\n"},
    // gencharset
    {GENCHARSET_PROGRAM, {"--help"}, 0, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n", true, ""},
    {GENCHARSET_PROGRAM, {"-h"}, 0, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n", true, ""},
    {GENCHARSET_PROGRAM, {}, 2, "", false, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n"},
    {GENCHARSET_PROGRAM, {"a"}, 2, "", false, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n"},
    {GENCHARSET_PROGRAM, {"a", "b", "c"}, 2, "", false, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n"},
    // (gencharset had no --version before)
    {GENCHARSET_PROGRAM, {"--version"}, 0, VersionLine("gencharset"), false, ""},
    {GENCHARSET_PROGRAM, {"missing.hex", "out.cpp"}, 1, "", false, "gencharset: cannot read missing.hex\n"},
    // (gencharset took --help for a file name here before)
    {GENCHARSET_PROGRAM, {"--help", "x"}, 0, "usage: gencharset UNIFONT.HEX OUTPUT.cpp\n", true, ""},
};

// Gives the command a failure belongs to, since the rows have no names. With the arguments "a" and
// "b" it yields the program followed by 'a' 'b'. The quotes keep an empty argument visible as ''
// and show where an argument with spaces ends; quotes inside an argument are not escaped, so the
// line is meant for reading and not for pasting into a shell.
std::string Shown(const ProgramCase& c) {
    std::string shown = c.program;
    for (const std::string& argument : c.arguments)
        shown += " '" + argument + "'";
    return shown;
}

// Runs the rows of kCases one after the other, each as a process of its own, so no state of a
// parser or a program carries over from one row to the next. For each it checks the exit status,
// then standard output, then standard error, and last the folder.
TEST(CommandLine, EveryProgramAnswersEachMistakeAndHelpAndVersionInItsOwnWords) {
    for (const ProgramCase& c : kCases) {
        // A fresh folder for each: a usage error leaves nothing behind.
        const TempFolder folder("brenix-command-line");
        // The program goes first, as RunProgram takes one list with the program at its head and
        // the arguments after it.
        std::vector<std::string> arguments{c.program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Giving the row's own folder is what makes names such as missing.txt, missing.hex and
        // no-such-folder/x certain not to exist, whatever lies in the folder the tests are started
        // from. It also puts a file that a program makes by mistake where the last check of the
        // loop will find it.
        const testing::RunResult result = RunProgram(arguments, {.folder = folder.Work()});
        // Stays in force until the end of this turn of the loop, so the failures below it carry
        // the command line. RunProgram itself is called before it.
        SCOPED_TRACE(Shown(c));
        // An ASSERT, so a wrong status ends the whole test and the rows after it are not run. The
        // checks below it are EXPECTs: one row can report a wrong output, a wrong complaint and a
        // stray file together.
        ASSERT_TRUE(result.ExitedWith(c.status)) << result;
        if (c.helpText) {
            // Takes the text up to and including the first newline. For "Usage: brenix [--here]\n"
            // find gives 22, so 23 characters are compared. If there is no newline at all, find
            // gives npos, adding 1 wraps round to 0, and the empty string that results differs
            // from every expected first line.
            EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.out) << result;
            // The first line alone would not tell the help from a bare usage line: gencharset
            // answers a wrong number of arguments with the very line its help begins with. So more
            // than 200 bytes have to follow; for brenix, with a first line of 23, the whole must
            // be at least 224 bytes long. The sum stands on the right because subtracting from an
            // unsigned size could wrap when the output is short.
            EXPECT_GT(result.out.size(), c.out.size() + 200) << result;
        } else {
            EXPECT_EQ(result.out, c.out) << result;
        }
        // Checked for help and version as well, whose rows expect the empty string: neither may
        // print a warning beside its answer.
        EXPECT_EQ(result.err, c.err) << result;
        // Holds for the rows that name an output too. gencharset is given out.cpp with an input
        // that does not exist, so it must not create the output before it has read the input;
        // mkqbf is given -o x together with --dump and must refuse before it opens x.
        EXPECT_TRUE(FilesIn(folder.Work()).empty()) << result;
    }
}

// Every program's help ends with its exit statuses, so that none is cut short.
TEST(CommandLine, EveryHelpSaysItsExitStatuses) {
    // The list is kept by hand and apart from kCases, so a program added to the table has to be
    // added here as well to have its help checked.
    for (const char* program : {BRENIX_REPLAY_PROGRAM, BRENIX_RECORD_PROGRAM, BRENIX_PROGRAM,
                                BRENIX_PASSWD_PROGRAM, MKQBF_PROGRAM, MKICON_PROGRAM, GENCHARSET_PROGRAM}) {
        // No folder is passed: the run reads and writes no file of the test's, as --help is the
        // only argument.
        const testing::RunResult result = RunProgram({program, "--help"});
        // There is no SCOPED_TRACE in this loop, so each check adds the program to its own
        // message. A failure here ends the test before the programs further down the list are
        // tried.
        ASSERT_TRUE(result.ExitedWith(0)) << program << ": " << result;
        // The exact spelling counts, with the capital, the colon and the space after it. It is the
        // one phrase the help texts must share; their first lines differ even in "Usage" and
        // "usage".
        EXPECT_NE(result.out.find("Exit status: "), std::string::npos) << program << ": " << result;
        // Asked-for help is an answer and not a complaint, so it belongs on standard output, where
        // it can be piped into a pager.
        EXPECT_EQ(result.err, "") << program;
    }
}

// The parser's rules, on one table of its own.
enum TestOption { kFlag, kValued };
// One option without a value and one with, which is enough to reach each kind of result. The bool
// says whether a value is needed, and "-v" is a second spelling of --valued; --flag has no short
// form. The enumerators are the ids a program would switch on, but Read does not print them, so
// the cases below compare names and values and would not notice two ids exchanged.
constexpr OptionSpec kTestOptions[] = {{"--flag", false, kFlag}, {"--valued", true, kValued, "-v"}};

// One command line, the rules to read it by, and the result written out as a string. Comparing
// strings keeps a row to one line and lets a failure show the whole reading, not just the first
// argument that differs.
struct ParserCase {
    // Begins with the first real argument and not with the program's name: {"a", "--help",
    // "--bogus"} has to give "operand a;" first. A caller with the argv of main must therefore
    // leave out its first element.
    std::vector<std::string> arguments;
    // Held for each row, because the same argument can mean different things: "-h" is an unknown
    // option under `rules` and a request for help under `plain`.
    CommandLineRules rules;
    // Every item ends in a semicolon, the last one too, and an empty command line gives the empty
    // string.
    std::string expected; // each argument read: kind, then its name or text and value
};

// Writes a parsed command line as one string, an item for each argument in the order they were
// read. For "--valued", "x", "file" the parser returns two arguments, as the value belongs to its
// option, and the text is "option --valued=x;operand file;".
std::string Read(const std::vector<Argument>& read) {
    std::string text;
    for (const Argument& argument : read) {
        using Kind = Argument::Kind;
        // There is no default, so a compiler that warns about unhandled enumerators will point
        // here when a kind is added. Until it gets a case of its own, such an argument would leave
        // no trace in the text.
        switch (argument.kind) {
        case Kind::Option:
            // The name is the spelling that was typed, "-v" or "--valued", which lets a program
            // quote the user's own word in a complaint. The equals sign is always written:
            // "--flag" gives "option --flag=;", and so an empty value looks the same as none. A
            // value that is missing altogether is told apart by its kind, NeedsValue.
            text += "option " + std::string(argument.name) + "=" + std::string(argument.value) + ";";
            break;
        // An empty operand still leaves "operand ;", so it cannot vanish unseen from the result.
        case Kind::Operand: text += "operand " + std::string(argument.text) + ";"; break;
        // Without the name, so "-h" and "--help" give the same text where both are allowed.
        case Kind::Help: text += "help;"; break;
        case Kind::Version: text += "version;"; break;
        // Shows the argument whole, with its value: "--bogus=1" stays "--bogus=1". The two kinds
        // below show the name alone, so "--flag=1" becomes "no value --flag;". The programs'
        // messages rest on this difference, as brenix-replay's "unknown option '--bogus=1'" and
        // "option '--no-mouse' takes no value" show.
        case Kind::UnknownOption: text += "unknown " + std::string(argument.text) + ";"; break;
        case Kind::TakesNoValue: text += "no value " + std::string(argument.name) + ";"; break;
        case Kind::NeedsValue: text += "needs value " + std::string(argument.name) + ";"; break;
        }
    }
    return text;
}

// Feeds the parser directly, with no process in between. Besides what each row shows, the rows fix
// where reading ends: help, version and a mistake are each the last item returned. With
// "--flag=1", "--help" only "no value --flag;" comes back, and with "a", "--help", "--bogus" the
// unknown option is not reached. Hence the first of two mistakes is the one reported, and help
// asked for after a mistake is not given.
TEST(CommandLine, OneParserReadsOptionsValuesAndOperandsByTheSameRules) {
    // Only the table is set, so the rest are the defaults of CommandLineRules: by the rows below,
    // a value may follow '=', "--" ends the options, and "-h" is not help.
    const CommandLineRules rules{.options = kTestOptions};
    // The two settings that differ from `rules`. With valueAfterEquals off, an argument is not
    // split at '=', so "--valued=x" and "--help=1" match no name and are unknown as a whole, where
    // `rules` would read the first and say of the second that it takes no value. In the table of
    // programs mkicon answers in this way: it knows "-h" and calls "--size=16" unknown.
    const CommandLineRules plain{.options = kTestOptions, .shortHelp = true, .valueAfterEquals = false};
    // Two rows show what "--" does. By default it is dropped and all that follows is an operand,
    // even "--flag", a lone "-" and an empty string. With endOfOptions off it is an unknown option
    // like any other, and since that ends the reading, the "x" after it does not appear.
    const std::vector<ParserCase> cases = {
        {{"--valued", "x", "file"}, rules, "option --valued=x;operand file;"},
        {{"--valued=x", "--flag"}, rules, "option --valued=x;option --flag=;"},
        {{"-v", "--flag"}, rules, "option -v=--flag;"}, // a value is the next argument, whatever it is
        {{"--valued="}, rules, "option --valued=;"},
        {{"-v=x"}, rules, "unknown -v=x;"}, // '=' only after a long name
        {{"--valued"}, rules, "needs value --valued;"},
        {{"--flag=1", "--help"}, rules, "no value --flag;"},
        {{"--help=1"}, rules, "no value --help;"},
        {{"--bogus=1", "x"}, rules, "unknown --bogus=1;"},
        {{"--", "--flag", "-", ""}, rules, "operand --flag;operand -;operand ;"},
        {{"a", "--help", "--bogus"}, rules, "operand a;help;"},
        {{"--version", "--help"}, rules, "version;"},
        {{"-h"}, rules, "unknown -h;"},
        {{"-h"}, plain, "help;"},
        {{"--valued=x"}, plain, "unknown --valued=x;"},
        {{"--help=1"}, plain, "unknown --help=1;"},
        {{"--", "x"}, {.options = kTestOptions, .endOfOptions = false}, "unknown --;"},
        {{}, rules, ""},
    };
    for (const ParserCase& c : cases) {
        // The row is const, while the parser is given char pointers as main would have them, so
        // the strings are copied into a vector that may be written to. It has to outlive the call
        // below and must not change size after the pointers are taken, as growing would move the
        // strings.
        std::vector<std::string> copies = c.arguments;
        // Shaped like argv but without the program's name at the front and without the null
        // pointer at the end; its size alone says how many arguments there are, none for the last
        // row.
        std::vector<char*> arguments;
        // Merely saves reallocations. The pointers lead into the strings of `copies`, so they
        // would stay good even if this vector had to grow.
        arguments.reserve(copies.size());
        // The reference is needed: a loop variable held by value would be destroyed after each
        // turn and leave its pointer dangling. data() ends in a null character, so each pointer is
        // a proper C string, including that of an empty argument.
        for (std::string& argument : copies)
            arguments.push_back(argument.data());
        // An EXPECT, so the remaining rows are still read after a mismatch. The arguments are
        // printed with the failure because the rows have no names and several share the same
        // expected text. `copies` is still alive while Read builds its string from the result.
        EXPECT_EQ(Read(ReadCommandLine(arguments, c.rules)), c.expected)
            << ::testing::PrintToString(c.arguments);
    }
}

} // namespace
} // namespace brenix
