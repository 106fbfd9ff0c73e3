#pragma once
// The program in a web page (the emscripten build): the page's query string as the command
// line, the main loop handed to the browser, saves kept in the page's lasting storage.
// Natively nothing here is compiled.
#ifdef __EMSCRIPTEN__
#include <functional>
#include <string>

#include "platform/app/options.h"

namespace convoy {
class World;
}

namespace convoy::app::browser {

// True in a web page; false under node, where the program reads its command line and runs
// its frames in one loop as natively.
bool inPage();

// Under node, the host's files at their own paths and its working folder as the program's, so
// the command line's files (a replay, a trace) mean what they say. The program's own folders
// (/tmp, /home, /usr with the fonts, /assets) stay its own.
void reachHostFiles();

// The page's query string as the browser has it ("?scene=Level%201&autoplay=1"), for
// parseQuery.
std::string pageQuery();

// Plays the run the options describe as the page's main loop and returns at once (the page
// lives on): the data folder is mounted on IndexedDB and read back first, then the runner
// starts and draws one frame per animation frame. What the page can watch, in
// Module.convoy: dataReady, firstFrame (also the console line "convoy: first frame"),
// frames, saving and saves (copies of the data folder finished), exitStatus once the run
// has ended (also "convoy: exit N"), paused (the game's clock stands), gameTime (the scene's
// clock, as the trace's t), wakeLock ("held", "none" or "unavailable"), vibrations (requests
// made), insets (the safe area's where it reaches the canvas, CSS pixels), and audio: the
// sound's state ("none" before the game first plays a sound, "suspended" until the player's
// first tap, click or key, then "running"; each such gesture resumes the sound until it
// runs), and lastReplay(): the text of the session's own replay (recorded in memory and copied
// into the data folder's replays/ at a pause, the level's end and when the page is put away or
// left), else the newest kept one, else null. With a trace every line goes to the console
// too, as "trace <line>". Errors are printed to stderr, which the page shows as console
// errors. Put away mid-level, the page pauses the game with one frame of the back key held,
// plays no frame while hidden and skips the time it was away.
int runProgram(const Options& options, const std::function<void(World&)>& prepareWorld = {});

// A page that stops before its run starts (a bad query, --help, --check-scenes): the same
// Module.convoy.exitStatus and "convoy: exit N" as a run's end.
void stoppedBeforeRun(int status);

}  // namespace convoy::app::browser
#endif
