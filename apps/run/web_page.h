// One run of the shell in the page: the folder kept in the browser's database, the shipped font put in
// it, the page's controls offered, the program run on the web host, and its end shown. The page and the
// recording page both run it; the recording page's recorder listens from the program's start.
#pragma once

#include "machine/host.h"

namespace brenix::run {

// Told as the run starts and ends: a recorder attached to the machine before the program runs, and
// finished once it has ended.
class PageRun {
public:
    virtual ~PageRun() = default;
    virtual void Started(machine::Machine& machine) = 0;
    virtual void Ended() = 0;
};

// The folder the program runs in, kept in the browser's database.
constexpr const char* kPageFolder = "/brenix";

// Runs the program once and returns its exit code; `run`, where given, is told as it starts and ends.
int RunPage(PageRun* run);

} // namespace brenix::run
