// The program in a web page (browser.h). Needs emscripten (its main loop, FS with IDBFS,
// the JS console). How: runProgram keeps the run's state on the heap and hands a tick to
// emscripten_set_main_loop_arg; the tick waits until the data folder has been read back
// from IndexedDB, then starts the runner and plays one frame per call until the run is
// done. The store's after-commit hook copies the data folder back to IndexedDB, one copy
// at a time (a write during a copy asks for one more), and so does hiding the page. A page
// put away first plays one frame with the back key held (the game's own pause), and plays
// nothing until it is shown again, when the time it was away is skipped. The screen is kept
// awake while the game's clock runs in a scene that has not ended, and the game's vibration
// requests go to navigator.vibrate. The player's gestures resume the page's sound, which the
// browser holds until one comes. Data: the run's state in Page; the page-side state in
// Module.convoy. Natively this file compiles to nothing.
#ifdef __EMSCRIPTEN__
#include "platform/app/browser.h"

#include <emscripten.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/app/hooks.h"
#include "platform/app/runner.h"
#include "platform/core/input.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/services/haptics.h"
#include "platform/store/store.h"

// JavaScript down to "clang-format on", which clang-format would break (it splits !== and ===).
// clang-format off
// The page-side halves. Strings here use double quotes only: these bodies pass through the
// C preprocessor.
EM_JS(void, convoy_page_begin, (), {
    var c = {dataReady : false, firstFrame : false, frames : 0, saving : false, saveAgain : false, saves : 0,
             exitStatus : null, paused : false, gameTime : 0, wakeLock : "none", vibrations : 0};
    // One copy of the data folder to IndexedDB at a time; a request during one asks for one more.
    c.sync = function() {
        if (!c.dataReady) return;
        if (c.saving) {
            c.saveAgain = true;
            return;
        }
        c.saving = true;
        var done = function(err) {
            if (err) console.error("convoy: the saved progress could not be kept by the browser: " + err);
            if (c.saveAgain) {
                c.saveAgain = false;
                FS.syncfs(false, done);
                return;
            }
            c.saving = false;
            c.saves += 1;
        };
        FS.syncfs(false, done);
    };
    // The screen's wake lock, asked for while `wanted` and released when not. The browser
    // drops it by itself when the page is put away; a refusal is not asked again until the
    // wish or the page's visibility changes. wakeLock: "held", "none" or "unavailable".
    var sentinel = null, asking = false, refused = false, wish = false;
    c.keepAwake = function(wanted) {
        if (wanted !== wish) refused = false;
        wish = wanted;
        if (!navigator.wakeLock) {
            c.wakeLock = "unavailable";
            return;
        }
        if (!wanted && sentinel) {
            var s = sentinel;
            sentinel = null;
            c.wakeLock = "none";
            s.release().catch(function() {});
        }
        if (!wanted || sentinel || asking || refused || document.visibilityState !== "visible") return;
        asking = true;
        navigator.wakeLock.request("screen").then(function(s) {
            asking = false;
            if (!wish) {
                s.release().catch(function() {});
                return;
            }
            sentinel = s;
            c.wakeLock = "held";
            s.addEventListener("release", function() {
                if (sentinel !== s) return;
                sentinel = null;
                c.wakeLock = "none";
            });
        }, function() {
            asking = false;
            refused = true;
        });
    };
    document.addEventListener("visibilitychange", function() { refused = false; });
    // The text of this session's replay, or when it records none, the newest one kept in the
    // data folder; null when there is none.
    c.replayFile = "";
    c.dataDir = "";
    c.lastReplay = function() {
        var read = function(path) {
            try {
                return FS.readFile(path, {encoding : "utf8"});
            } catch (e) {
                return null;
            }
        };
        var now = c.replayFile ? read(c.replayFile) : null;
        if (now !== null) return now;
        var folder = c.dataDir + "/replays", newest = -1;
        try {
            FS.readdir(folder).forEach(function(name) {
                if (name.indexOf("session-") !== 0 || name.slice(-7) !== ".replay") return;
                var n = parseInt(name.slice(8, -7), 10);
                if (String(n) === name.slice(8, -7) && n > newest) newest = n;
            });
        } catch (e) {
        }
        return newest < 0 ? null : read(folder + "/session-" + newest + ".replay");
    };
    Module.convoy = c;
});

// Browsers hold a page's Web Audio contexts suspended until the player's first activation
// (a tap's end, a click, a key). The sound library's own resume listens once for touchstart,
// which is no activation, and mousedown, which a touch whose default the page prevents never
// sends: a context made before the first touch stayed held (Chromium starts it at the next
// sound after a touch; Safari wants a resume inside the gesture). Here every gesture that is
// an activation resumes every context the game made (OpenAL's, and SDL's should it ever open
// one), until all of them run; a context that stops running later (a phone call, the page put
// away) is waited for again. Module.convoy.audio reads "none" (no context yet), "running", or
// the state of one that is not running.
EM_JS(void, convoy_audio_begin, (), {
    var c = Module.convoy;
    var contexts = function() {
        var list = [];
        if (typeof AL !== "undefined" && AL.contexts)
            for (var id in AL.contexts)
                if (AL.contexts[id] && AL.contexts[id].audioCtx) list.push(AL.contexts[id].audioCtx);
        if (Module.SDL2 && Module.SDL2.audioContext) list.push(Module.SDL2.audioContext);
        return list;
    };
    Object.defineProperty(c, "audio", {
        enumerable : true,
        get : function() {
            var list = contexts();
            if (!list.length) return "none";
            for (var i = 0; i < list.length; ++i)
                if (list[i].state !== "running") return list[i].state;
            return "running";
        }
    });
    var events = ["pointerdown", "pointerup", "touchend", "mousedown", "keydown", "click"];
    var options = {capture : true, passive : true};
    var armed = false;
    var onGesture;
    var arm = function() {
        if (armed) return;
        armed = true;
        events.forEach(function(type) { window.addEventListener(type, onGesture, options); });
    };
    var settle = function() {
        if (!armed || c.audio !== "running") return;
        armed = false;
        events.forEach(function(type) { window.removeEventListener(type, onGesture, options); });
    };
    var watch = function(ac) {
        if (ac.convoyWatched) return;
        ac.convoyWatched = true;
        ac.addEventListener("statechange", function() {
            if (ac.state === "running") settle();
            else if (ac.state !== "closed") arm();
        });
    };
    onGesture = function() {
        // A touch going down is no activation yet: a resume now would only be refused.
        if (navigator.userActivation && !navigator.userActivation.isActive) return;
        contexts().forEach(function(ac) {
            watch(ac);
            if (ac.state === "running" || ac.state === "closed") return;
            var resumed = ac.resume();
            if (resumed && resumed.then) resumed.then(settle, function() {});
        });
        settle();
    };
    arm();
});

// Under node: every folder at the top of the host's tree that the program's own files leave
// free (not /tmp, /home, /usr or /assets), mounted at its own path; inside the program's own
// /tmp and /home, the host's folders there (a checkout in /tmp/x, a home folder); and the
// host's working folder as the program's.
EM_JS(void, convoy_reach_host_files, (), {
    if (typeof process === "undefined" || typeof require !== "function") return;
    // NODEFS works through the loader's own handle on node's fs, made when first needed.
    if (typeof requireNodeFS === "function") requireNodeFS();
    var host = require("fs");
    var mountFree = function(parent) {
        var names = [];
        try {
            names = host.readdirSync(parent);
        } catch (e) {
        }
        names.forEach(function(name) {
            var at = (parent === "/" ? "" : parent) + "/" + name;
            if (name === "dev" || name === "proc" || name === "sys" || FS.analyzePath(at).exists) return;
            try {
                if (!host.statSync(at).isDirectory()) return;
                FS.mkdir(at);
                FS.mount(NODEFS, {root : at}, at);
            } catch (e) {
            }
        });
    };
    mountFree("/");
    mountFree("/tmp");
    mountFree("/home");
    try {
        FS.chdir(process.cwd());
    } catch (e) {
    }
});

EM_JS(int, convoy_in_page, (), { return typeof window !== "undefined" && typeof location !== "undefined" ? 1 : 0; });

EM_JS(int, convoy_query_length, (), {
    return typeof location === "undefined" ? 0 : lengthBytesUTF8(location.search);
});

EM_JS(void, convoy_query_copy, (char* out, int size), {
    stringToUTF8(typeof location === "undefined" ? "" : location.search, out, size);
});

// The data folder on IndexedDB, read back before the run starts. Without IndexedDB (a
// private window may refuse it) the run plays from memory and says so.
EM_JS(void, convoy_mount_saves, (const char* dir), {
    var c = Module.convoy;
    var path = UTF8ToString(dir);
    c.dataDir = path;
    try {
        var at = "";
        path.split("/").forEach(function(part) {
            if (!part) return;
            at += "/" + part;
            if (!FS.analyzePath(at).exists) FS.mkdir(at);
        });
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.error("convoy: the saved progress will not outlast the page: " + e);
        c.dataReady = true;
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) console.error("convoy: the saved progress could not be read from the browser: " + err);
        c.dataReady = true;
    });
    // A phone may end a page it has put away without warning: pause the game, then copy
    // once more on the way out.
    document.addEventListener("visibilitychange", function() {
        if (document.visibilityState !== "hidden") return;
        if (Module._convoy_put_away) Module._convoy_put_away();
        c.sync();
    });
    window.addEventListener("pagehide", function() {
        if (Module._convoy_put_away) Module._convoy_put_away();
        c.sync();
    });
});

EM_JS(int, convoy_data_ready, (), { return Module.convoy.dataReady ? 1 : 0; });

EM_JS(void, convoy_replay_recorded, (const char* file), { Module.convoy.replayFile = UTF8ToString(file); });

EM_JS(void, convoy_sync_saves, (), { Module.convoy.sync(); });

EM_JS(int, convoy_page_hidden, (), { return document.visibilityState === "hidden" ? 1 : 0; });

EM_JS(void, convoy_vibrate, (int milliseconds), {
    Module.convoy.vibrations += 1;
    if (typeof navigator.vibrate === "function") navigator.vibrate(milliseconds);
});

EM_JS(void, convoy_frame_shown, (int first, int paused, int keepAwake, double gameTime), {
    var c = Module.convoy;
    c.frames += 1;
    c.paused = paused !== 0;
    c.gameTime = gameTime;
    c.keepAwake(keepAwake !== 0);
    if (!first) return;
    c.firstFrame = true;
    console.log("convoy: first frame");
    if (typeof Module.onConvoyFirstFrame === "function") Module.onConvoyFirstFrame();
});

EM_JS(void, convoy_run_ended, (int status), {
    Module.convoy.exitStatus = status;
    Module.convoy.keepAwake(false);
    console.log("convoy: exit " + status);
    if (typeof Module.onConvoyExit === "function") Module.onConvoyExit(status);
});

EM_JS(void, convoy_console_trace, (const char* line, int length), {
    console.log("trace " + UTF8ToString(line, length));
});
// clang-format on

namespace convoy::app::browser {

namespace {

struct Page {
    Options options;
    std::function<void(World&)> prepareWorld;
    std::unique_ptr<Runner> runner;
    bool shown = false;
    bool away = false;   // put away: no frame is played until it is shown again
    bool awake = false;  // the last frame kept the screen on
    std::string scene;   // the scene of the last frame, and the frame count it started at
    uint64_t sceneStartFrame = 0;
};

Page* g_page = nullptr;

void traceToConsole(std::string_view line) { convoy_console_trace(line.data(), static_cast<int>(line.size())); }

void saveToBrowser() { convoy_sync_saves(); }

// The session's replay into the data folder, and the folder to the browser's storage.
void keepReplay(Page& page) {
    if (!page.runner) return;
    page.runner->keepReplay();
    saveToBrowser();
}

void end(Page& page, int status) {
    emscripten_cancel_main_loop();
    haptics::setDevice(nullptr);
    if (page.runner) page.runner->keepReplay();
    page.runner.reset();
    // The store's last commit may have started a copy before the replay was in.
    saveToBrowser();
    Trace::instance().setMirror(nullptr);
    convoy_run_ended(status);
}

// The game's clock stopped (its pause, or the end screen's freeze).
bool paused(Runner& runner) { return runner.world().timeScale() <= 0.0f; }

// The screen stays on while the clock runs in a scene that has not reported its level's end.
bool keepAwake(Page& page) {
    World& world = page.runner->world();
    if (world.sceneName() != page.scene) {
        page.scene = world.sceneName();
        page.sceneStartFrame = world.frameCount();
    }
    const auto& ended = levelEndMark();
    return !paused(*page.runner) && !(ended && ended->frame >= page.sceneStartFrame);
}

void frameShown(Page& page) {
    const bool awake = keepAwake(page);
    convoy_frame_shown(page.shown ? 0 : 1, paused(*page.runner) ? 1 : 0, awake ? 1 : 0,
                       page.runner->world().timeExact());
    page.shown = true;
    // Paused or at the level's end: a moment the player may stop, and one without driving to spoil.
    if (page.awake && !awake) keepReplay(page);
    page.awake = awake;
}

// Put away mid-level: one frame with the back key held, so the game pauses as the player's
// own back key would have it (the pause panel is up on return), before the page stops. A
// level already paused or over is left as it is.
void putAway(Page& page) {
    if (page.away || !page.runner || page.runner->done()) return;
    page.away = true;
    if (!keepAwake(page)) return;
    Input& input = Input::instance();
    input.setKey(Key::Escape, true);
    page.runner->frame();
    input.setKey(Key::Escape, false);
    frameShown(page);
}

void vibrate(int32_t milliseconds) { convoy_vibrate(milliseconds); }

void tick(void* arg) {
    Page& page = *static_cast<Page*>(arg);
    if (convoy_page_hidden()) {
        if (page.runner) putAway(page);
        return;
    }
    if (page.away) {
        page.away = false;
        page.runner->skipElapsedTime();
    }
    if (!page.runner) {
        if (!convoy_data_ready()) return;
        // From the first line on: the start scene's load is traced inside start().
        if (!page.options.trace.empty()) Trace::instance().setMirror(&traceToConsole);
        page.runner = std::make_unique<Runner>(page.options);
        std::string error;
        if (!page.runner->start(error, page.prepareWorld)) {
            printError(error);
            end(page, 2);
            return;
        }
        convoy_replay_recorded(page.runner->keptRecordingFile().c_str());
    }
    Runner& runner = *page.runner;
    if (!runner.done()) {
        runner.frame();
        frameShown(page);
    }
    if (runner.done()) {
        std::string error;
        const bool finished = runner.finish(error);
        if (!finished) printError(error);
        end(page, finished ? 0 : 2);
    }
}

}  // namespace

bool inPage() { return convoy_in_page() != 0; }

void reachHostFiles() { convoy_reach_host_files(); }

std::string pageQuery() {
    const int length = convoy_query_length();
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    convoy_query_copy(text.data(), length + 1);
    return std::string(text.data());
}

void stoppedBeforeRun(int status) {
    convoy_page_begin();
    convoy_run_ended(status);
}

int runProgram(const Options& options, const std::function<void(World&)>& prepareWorld) {
    convoy_page_begin();
    convoy_audio_begin();
    // Lives as long as the page.
    auto* page = new Page{options, prepareWorld, nullptr};
    g_page = page;
    haptics::setDevice(&vibrate);
    const std::filesystem::path data = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
    convoy_mount_saves(data.c_str());
    Store::setAfterCommit(&saveToBrowser);
    // One frame per animation frame; a run with no window has nothing to wait for.
    emscripten_set_main_loop_arg(tick, page, 0, 0);
    if (options.headless && options.screenshot.empty()) emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, 0);
    return 0;
}

}  // namespace convoy::app::browser

// The page calls this on its way out; it copies the saves right after.
extern "C" EMSCRIPTEN_KEEPALIVE void convoy_put_away() {
    using namespace convoy::app::browser;
    if (!g_page) return;
    putAway(*g_page);
    if (g_page->runner) g_page->runner->keepReplay();
}
#endif
