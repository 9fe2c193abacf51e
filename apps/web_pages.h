// The three pages of the site run one program: brenix.html the shell, record.html the shell recorded,
// player.html a recording played. The page names its part as the program's first argument, so that the
// recording page and the player load nothing the shell's page has not loaded already.
#pragma once

// The shell in the page (brenix_web.cpp).
int RunShellPage();
// The shell with the script recorder listening from its start (brenix_web_record.cpp).
int RunRecordingPage();
// Recordings played as brenix-replay runs them (brenix_web_play.cpp); it returns only on a failure.
int RunPlayerPage();
