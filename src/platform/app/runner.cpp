// The runner: one run of the program from its options to its exit status.
//
// Needs: the engine's libraries (core, store, data, services) and a frontend factory for
// windowed runs. How: start() opens everything a run needs in a fixed order (folders and their
// lock, input script, output files and trace, run info, store, analytics, frontend, the replay
// being recorded, world and start scene), failing with one error line at the first thing
// wrong; frame() feeds input (the window's, or a replay's), the script and the bot into one
// world frame and writes it to the replay being recorded; finish() writes the dump, screenshot and figures
// and reports the first failure among them. Data: the Runner's members; run time is counted
// in frames when all frames have one length, so long headless runs do not drift.
#include "platform/app/runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/app/dump.h"
#include "platform/app/hooks.h"
#include "platform/app/kept_replays.h"
#include "platform/app/output_guard.h"
#include "platform/app/process.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"
#include "platform/data/scene_check.h"
#include "platform/services/analytics.h"
#include "platform/services/analytics_file.h"
#include "platform/services/analytics_http.h"
#include "platform/store/folder_lock.h"
#include "platform/store/outbox.h"
#include "platform/store/store.h"


namespace convoy::app {

namespace {

// The data folder's files besides the lock.
constexpr const char* kStoreFileName = "progress.sqlite";
constexpr const char* kAnalyticsFileName = "analytics.jsonl";

// Run time is a sum of float frame lengths; a bound that falls on a frame edge counts as reached.
bool reached(double now, double target) { return now >= target - 1e-7 * std::max(1.0, std::fabs(target)); }

// A file we will write at exit: fail now rather than after the whole run.
bool checkWritable(const std::filesystem::path& file, const char* what, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = std::string("cannot write the ") + what + " " + file.string() + ": it is a directory";
        return false;
    }
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    if (!std::filesystem::is_directory(dir, ec)) {
        error = std::string("cannot write the ") + what + " " + file.string() + ": no folder " + dir.string();
        return false;
    }
    if (::access(dir.c_str(), W_OK) != 0 || (std::filesystem::exists(file, ec) && ::access(file.c_str(), W_OK) != 0)) {
        error = std::string("cannot write the ") + what + " " + file.string() + ": permission denied";
        return false;
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(p * double(values.size())));
    if (rank == 0) rank = 1;
    return values[std::min(rank, values.size()) - 1];
}

std::string figure(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

void printError(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "convoy: %s\n", message.c_str());
}

Runner::Runner(Options options) : options_(std::move(options)) {}

Runner::~Runner() {
    detail::setRunClock(nullptr);
    // Components may still write the store while the world goes; let them, silently.
    if (store_) store_->setObserver(nullptr);
    world_.reset();
    if (analytics_) {
        analytics_->close();
        analytics::Analytics::setCurrent(nullptr);
        analytics_.reset();
    }
    if (store_) Store::setCurrent(nullptr);
    store_.reset();
    detail::setNotice("");
    frontend_.reset();
    if (ownsTrace_) Trace::instance().close();
}

bool Runner::untilLevelEnd() const noexcept {
    return options_.untilLevelEnd || (options_.headless && !options_.seconds);
}

bool Runner::start(std::string& error, const std::function<void(World&)>& prepareWorld) {
    // Where assets and saves live; the files to write, none of them one the game keeps (before
    // anything is opened for writing); this copy's hold on the data folder.
    if (!findFolders(error) || !checkOutputTargets(error) || !takeDataFolder(error)) return false;
    // Headless runs make no sound; the audio library opens OpenAL's null device.
    if (options_.headless) ::setenv("ALSOFT_DRIVERS", "null", 1);
    // The input script, read up to its first line; the files written at exit, checked now.
    if (!openInputScript(error) || !openOutputs(error)) return false;
    // The game's bot, when asked for.
    autoplay_ = options_.autoplay ? makeAutoplayDriver() : nullptr;
    if (options_.autoplay && !autoplay_) {
        error = "--autoplay: this program has no bot";
        return false;
    }
    // What game code may ask of the run: its flags, folders and clock.
    detail::setRunInfo(RunInfo{options_.headless, options_.autoplay, assets_, dataDir_, options_.keys,
                               !options_.headless || !options_.screenshot.empty()});
    detail::setStatsEnabled(options_.stats);
    detail::frameStats().clear();
    detail::setRunClock(&runSeconds_);
    resetLevelEnd();
    Input::instance().reset();
    // The saved progress, then analytics (whose outbox lives in the same file).
    if (!openStore(error) || !openAnalytics(error)) return false;
    // The window, a hidden one for a headless screenshot, or none.
    if (!openFrontend(error)) return false;
    Input::instance().setScreenSize(frontend_->size());
    // The replay's header: the store as it is now, before the start scene has touched it.
    if (!openRecording(error)) return false;
    // The world with its scene sources, and the start scene.
    makeWorld(prepareWorld);
    if (!loadStartScene(error)) return false;
    started_ = true;
    if (replay_) replayInput_ = Input::instance();
    lastFrame_ = std::chrono::steady_clock::now();
    return true;
}

bool Runner::findFolders(std::string& error) {
    std::error_code ec;
    assets_ = options_.assets.empty() ? defaultAssetsDir() : options_.assets;
    if (!options_.assets.empty() && !std::filesystem::is_directory(assets_, ec)) {
        error = "no assets folder at " + assets_.string();
        return false;
    }
    dataDir_ = options_.dataDir.empty() ? defaultDataDir() : options_.dataDir;
    if (std::filesystem::exists(dataDir_, ec) && !std::filesystem::is_directory(dataDir_, ec)) {
        error = "the data folder " + dataDir_.string() + " is a file";
        return false;
    }
    return true;
}

bool Runner::checkOutputTargets(std::string& error) {
    std::vector<OutputFile> outputs;
    if (!options_.trace.empty()) outputs.push_back({options_.trace, "trace file"});
    if (!options_.dump.empty()) outputs.push_back({options_.dump, "dump file"});
    if (!options_.screenshot.empty()) outputs.push_back({options_.screenshot, "screenshot"});
    if (!options_.record.empty()) outputs.push_back({options_.record, "replay"});
    if (outputs.empty()) return true;
    const std::filesystem::path store = dataDir_ / kStoreFileName;
    std::vector<KeptFile> kept{{store, "it is the saved progress"},
                               {store.string() + "-wal", "it is a journal of the saved progress"},
                               {store.string() + "-shm", "it is a journal of the saved progress"},
                               {store.string() + "-journal", "it is a journal of the saved progress"},
                               {dataDir_ / FolderLock::kFileName, "it is the data folder's lock file"},
                               {dataDir_ / kAnalyticsFileName, "it is the analytics file"},
                               {assets_, "it is in the assets folder", true}};
    if (!options_.input.empty()) kept.push_back({options_.input, "it is the input script"});
    if (!options_.replay.empty()) kept.push_back({options_.replay, "it is the replay being played"});
    std::error_code ec;
    if (const auto program = std::filesystem::read_symlink("/proc/self/exe", ec); !ec)
        kept.push_back({program, "it is the program itself"});
    error = outputClash(outputs, kept);
    return error.empty();
}

bool Runner::takeDataFolder(std::string& error) {
    // A second copy on the same folder would overwrite this one's saves: it stops here.
    lock_ = FolderLock::take(dataDir_, error);
    return lock_ != nullptr;
}

bool Runner::openInputScript(std::string& error) {
    if (options_.input.empty()) return true;
    auto stream = std::make_unique<ScriptStream>();
    if (!stream->open(options_.input, error)) return false;
    script_ = ScriptPlayer(std::move(stream));
    return script_.prime(error);
}

// A dump or screenshot that cannot be written fails now rather than after the whole run; the
// trace is opened.
bool Runner::openOutputs(std::string& error) {
    if (!options_.dump.empty() && !checkWritable(options_.dump, "dump file", error)) return false;
    if (!options_.screenshot.empty() && !checkWritable(options_.screenshot, "screenshot", error)) return false;
    if (options_.trace.empty()) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(options_.trace, ec)) {
        error = "cannot write the trace file " + options_.trace.string() + ": it is a directory";
        return false;
    }
    if (!Trace::instance().open(options_.trace, &error)) return false;
    ownsTrace_ = true;
    return true;
}

// The saved progress, its writes to the trace, as the store of the run.
bool Runner::openStore(std::string& error) {
    try {
        std::string warning;
        store_ = Store::open(dataDir_ / kStoreFileName, &warning);
        if (!warning.empty()) log::warning(warning);
        unsavedShown_ = false;
        detail::setNotice("");
    } catch (const std::exception& e) {
        error = std::string("cannot open the saved progress: ") + e.what();
        return false;
    }
    store_->setObserver([](const StoreChange& change) {
        switch (change.kind) {
            case StoreChange::Kind::SetInt:
                traceEvent("store.set").field("key", change.key).field("value", int64_t(change.intValue));
                break;
            case StoreChange::Kind::SetString:
                traceEvent("store.set").field("key", change.key).field("value", change.stringValue);
                break;
            case StoreChange::Kind::EraseAll: traceEvent("store.erase"); break;
        }
    });
    Store::setCurrent(store_.get());
    return true;
}

// --record, or a windowed session's own replay in the data folder (whose trouble costs the
// session nothing but its replay).
bool Runner::openRecording(std::string& error) {
    std::filesystem::path file = options_.record;
#ifdef __EMSCRIPTEN__
    // A page's data folder is copied whole to the browser's storage on every save; a replay
    // growing each frame is not kept there yet.
    keptRecording_ = false;
#else
    keptRecording_ = file.empty() && !options_.headless && !replay_ && !options_.noRecord;
#endif
    if (keptRecording_) {
        std::string warning;
        file = nextKeptReplay(dataDir_, warning);
        if (file.empty()) log::warning(warning);
    }
    if (file.empty()) return true;
    ReplayHeader header;
    header.build = buildId();
    header.options = options_;
    header.options.frameDtGiven = fixedFrames();  // how run time adds up, for the replay
    const Vec2 screen = Input::instance().screenSize();
    header.options.windowWidth = static_cast<int>(screen.x);
    header.options.windowHeight = static_cast<int>(screen.y);
    header.store = store_->entries();
    recorder_ = std::make_unique<ReplayRecorder>();
    if (!recorder_->open(file, header, error)) {
        if (!keptRecording_) return false;
        log::warning(error);
        error.clear();
        recorder_.reset();
        return true;
    }
    if (keptRecording_) recorder_->setByteLimit(kKeptReplayBytes);
    script_.setOnDeliver([this](const ScriptLine& line) { recorder_->scripted(line); });
    return true;
}

// The analytics front: the HTTP sink with its outbox when a URL is given, and the file sink.
bool Runner::openAnalytics(std::string& error) {
    // The store has made the data folder by now. The outbox comes first: a report that is
    // in analytics.jsonl is in the outbox too.
    analytics_ = std::make_unique<analytics::Analytics>();
    if (!options_.analyticsUrl.empty()) {
        // The outbox lives in the progress file; without it the reports still go during this run.
        // A file the store cannot write (or that is not a store of ours) is not touched either.
        std::unique_ptr<Outbox> outbox;
        if (!store_->readOnly()) {
            try {
                outbox = Outbox::open(dataDir_ / kStoreFileName);
            } catch (const StoreError& e) {
                log::warning(e.what(), "; analytics reports are sent from memory only");
            }
        } else {
            log::warning("the saved progress cannot be written; analytics reports are sent from memory only");
        }
        if (!outbox) outbox = Outbox::inMemory();
        analytics::HttpSinkSettings settings;
        settings.url = options_.analyticsUrl;
        std::string why;
        auto http = analytics::makeHttpSink(std::move(outbox), settings, &why);
        if (!http) {
            error = why;
            return false;
        }
        analytics_->addSink(std::move(http));
    }
    // A file that cannot be written costs the run its exit status, not its play.
    analytics_->addSink(analytics::makeFileSink(dataDir_ / kAnalyticsFileName));
    analytics::Analytics::setCurrent(analytics_.get());
    return true;
}

bool Runner::openFrontend(std::string& error) {
    if (options_.headless && !options_.screenshot.empty()) {
        const FrontendFactory& offscreen = offscreenFrontendFactory();
        std::string why;
        try {
            if (offscreen) frontend_ = offscreen(options_.windowWidth, options_.windowHeight);
        } catch (const std::exception& e) {
            why = std::string(": ") + e.what();
        }
        if (!frontend_) {
            error = "--screenshot in a headless run needs a display for its hidden window" + why;
            return false;
        }
    } else if (options_.headless) {
        frontend_ = std::make_unique<HeadlessFrontend>(
            Vec2{static_cast<float>(options_.windowWidth), static_cast<float>(options_.windowHeight)});
    } else {
        const FrontendFactory& factory = windowFrontendFactory();
        if (!factory) {
            error = "this build has no window support; run with --headless";
            return false;
        }
        try {
            frontend_ = factory(options_.windowWidth, options_.windowHeight);
        } catch (const std::exception& e) {
            error = std::string("cannot open the window: ") + e.what();
            return false;
        }
        if (!frontend_) {
            error = "cannot open the window";
            return false;
        }
    }
    if (!options_.headless || !options_.screenshot.empty()) keepGraphicsDriverLoaded();
    if (options_.screenshot.empty()) frontend_->showFramesOnly();
    return true;
}

void Runner::makeWorld(const std::function<void(World&)>& prepareWorld) {
    world_ = std::make_unique<World>(options_.seed);
    // A scene prepared on a thread would be ready at a frame the clock picks; a recorded run
    // waits for it, so its replay finds it ready at the same frame.
    world_->setDeterministicLoads(fixedFrames() || recorder_ || replay_);
    world_->onSceneLoaded = [this](const std::string& name) {
        traceEvent("scene.load").field("name", name);
        if (recorder_) recorder_->loaded(name);
        if (replay_ && started_) checkReplayLoad(name);
    };
    for (const SceneSourceProvider& provider : sceneSourceProviders()) {
        if (auto source = provider(assets_)) world_->addSceneSource(std::move(source));
    }
    if (prepareWorld) prepareWorld(*world_);
}

bool Runner::loadStartScene(std::string& error) {
    if (!world_->hasScene(options_.scene)) {
        error = "unknown scene \"" + excerpt(options_.scene) + "\"";
        return false;
    }
    // A scene that cannot be read is reported by the world as one error line of its own.
    if (!world_->loadScene(options_.scene)) {
        error.clear();
        return false;
    }
    return true;
}

bool Runner::fixedFrames() const { return options_.headless || options_.frameDtGiven; }

void Runner::nextReplayFrame() {
    std::string error;
    if (replay_->next(replayFrame_, error)) {
        replayLoads_ = 0;
        return;
    }
    replayEnded_ = true;
    if (!error.empty()) replayFailure_ = error + " (played " + std::to_string(frames_) + " frames)";
}

// A replay that loads another scene than its recording did has gone another way: it stops.
void Runner::checkReplayLoad(const std::string& scene) {
    if (!replayFailure_.empty()) return;
    const std::vector<std::string>& loaded = replayFrame_.loaded;
    if (replayLoads_ < loaded.size() && loaded[replayLoads_] == scene) {
        ++replayLoads_;
        return;
    }
    replayFailure_ = "the replay went another way at frame " + std::to_string(frames_) + ": it loaded \"" +
                     excerpt(scene) + "\" where the recording " +
                     (replayLoads_ < loaded.size() ? "loaded \"" + excerpt(loaded[replayLoads_]) + "\""
                                                   : std::string("loaded none"));
}

void Runner::frame() {
    if (replay_) {
        nextReplayFrame();
        if (!replayEnded_) frame(replayFrame_.dt);
        return;
    }
    if (fixedFrames()) {
        frame(options_.frameDt);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - lastFrame_).count();
    lastFrame_ = now;
    if (world_->frameCount() == 0 || dt <= 0) dt = 1.0 / 60.0;
    frame(dt);
}

void Runner::frame(double seconds) {
    const float dt = static_cast<float>(seconds);
    ++frames_;
    // Headless frames all have one length: multiply rather than add, so long runs do not drift.
    const bool fixed = replay_ ? replay_->header().options.frameDtGiven : fixedFrames();
    if (uniformFrames_ && fixed && seconds == options_.frameDt) {
        runSeconds_ = double(frames_) * double(dt);
    } else {
        uniformFrames_ = false;
        runSeconds_ += double(dt);
    }
    const auto t0 = std::chrono::steady_clock::now();
    world_->frame(dt, [this, seconds] {
        Input& input = Input::instance();
        input.beginFrame();
        if (!frontend_->pumpEvents()) quit_ = true;
        input.setScreenSize(frontend_->size());
        if (replay_) {
            // The recording's input only, whatever a replay's window gets.
            input = replayInput_;
            input.beginFrame();
            applyRecordedInput(replayFrame_, input);
        }
        // As the window (or the replay) gave it, before the script adds its own.
        if (recorder_) recorder_->beginFrame(frames_, seconds, runSeconds_, input);
        if (replay_) {
            for (const ScriptLine& line : replayFrame_.scripted) script_.deliverNow(line, *world_);
        } else {
            script_.deliverDue(runSeconds_, *world_);
        }
        if (autoplay_) autoplay_->steer(*world_, runSeconds_);
    });
    frontend_->endFrame();
    if (recorder_) recorder_->endFrame();
    if (replay_) {
        replayInput_ = Input::instance();
        if (replayLoads_ < replayFrame_.loaded.size() && replayFailure_.empty())
            replayFailure_ = "the replay went another way at frame " + std::to_string(frames_) +
                             ": the recording loaded \"" + excerpt(replayFrame_.loaded[replayLoads_]) + "\" there";
    }
    analytics_->poll();
    // Shown from the next frame on, for as long as something is owed to the file.
    if (store_->hasUnsaved() != unsavedShown_) {
        unsavedShown_ = !unsavedShown_;
        detail::setNotice(unsavedShown_ ? "progress could not be saved" : "");
    }
    if (options_.stats)
        frameMs_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

bool Runner::done() const {
    if (quit_ || stopRequested() || !script_.failure().empty()) return true;
    // A replay's frames are its bounds.
    if (replay_) return replayEnded_ || !replayFailure_.empty();
    if (options_.seconds && reached(runSeconds_, *options_.seconds)) return true;
    if (untilLevelEnd()) {
        if (const auto& mark = levelEndMark();
            mark && world_->frameCount() > mark->frame && reached(runSeconds_, mark->runSeconds + options_.grace))
            return true;
        if (options_.headless && reached(runSeconds_, kLevelEndCapSeconds)) {
            stoppedAtCap_ = true;
            return true;
        }
    }
    return false;
}

void Runner::run() {
    while (!done()) frame();
}

std::string Runner::statsText() const {
    std::ostringstream s;
    s << "frames: " << frameMs_.size() << "\n";
    s << "frame ms: median " << figure(percentile(frameMs_, 0.5)) << ", p95 " << figure(percentile(frameMs_, 0.95))
      << "\n";
    for (const auto& stat : detail::frameStats())
        s << stat.name << ": median " << figure(percentile(stat.values, 0.5)) << ", p95 "
          << figure(percentile(stat.values, 0.95)) << "\n";
    if (const std::string note = frontend_ ? frontend_->statsNote() : std::string(); !note.empty()) s << note << "\n";
    return s.str();
}

bool Runner::finish(std::string& error) {
    if (stoppedAtCap_ && !levelEndMark())
        log::warning("the level did not end within ", kLevelEndCapSeconds, " s of run time; stopped there");
    bool ok = true;
    // A script that broke during the run stopped it; what it left is still written.
    if (!script_.failure().empty()) {
        error = script_.failure();
        ok = false;
    }
    if (!replayFailure_.empty() && ok) {
        error = replayFailure_;
        ok = false;
    }
    if (recorder_ && !recorder_->failure().empty()) {
        if (keptRecording_) {
            log::warning(recorder_->failure());
        } else if (ok) {
            error = recorder_->failure();
            ok = false;
        }
    }
    std::string why;
    if (!options_.dump.empty() && !writeDump(options_.dump, *world_, *store_, ok ? error : why)) ok = false;
    if (ok && !options_.screenshot.empty() && !frontend_->screenshot(options_.screenshot, &error)) ok = false;
    if (options_.stats) std::fputs(statsText().c_str(), stdout);
    if (ok && !flushStandardOutput(error)) ok = false;
    // The last retry of whatever the file refused during the run.
    if (!store_->flush()) {
        std::string keys;
        for (const std::string& key : store_->unsavedKeys())
            keys += (keys.empty() ? "\"" : ", \"") + key.substr(0, 60) + "\"";
        std::string line = "progress could not be saved (" + (keys.empty() ? std::string("an erase") : keys) +
                           "): " + store_->lastError();
        if (ok) error = std::move(line);
        else log::error(line);
        ok = false;
    }
    if (analytics_) {
        analytics_->close();
        if (const std::string failure = analytics_->failure(); !failure.empty() && ok) {
            error = failure;
            ok = false;
        }
    }
    if (ownsTrace_) {
        const bool written = Trace::instance().close();
        ownsTrace_ = false;
        if (!written && ok) {
            error = "cannot write the trace file " + options_.trace.string() + ": " + Trace::instance().failure();
            ok = false;
        }
    }
    return ok;
}

bool flushStandardOutput(std::string& error) {
    // A pipe closed early or a full disk under a redirect: what was printed did not arrive.
    // Text longer than the stream's buffer may have failed while it was printed, the reason
    // then still in errno.
    const int earlier = std::ferror(stdout) ? errno : 0;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int why = errno ? errno : earlier;
        error = std::string("cannot write to standard output: ") + (why ? std::strerror(why) : "write error");
        return false;
    }
    return true;
}

namespace {

// Start, frames, finish. Asked to stop, a run ends as a closed window does: the frame, then
// what finish() writes.
int playRun(const Options& options, const std::function<void(World&)>& prepareWorld, ReplayReader* replay) {
    const StopSignals stopSignals;
    Runner runner(options);
    runner.setReplay(replay);
    std::string error;
    if (!runner.start(error, prepareWorld)) {
        printError(error);
        return 2;
    }
    runner.run();
    if (!runner.finish(error)) {
        printError(error);
        return 2;
    }
    return 0;
}

// A data folder of the replay's own under the system's temporary folder, gone with it.
class TemporaryFolder {
public:
    bool make(std::string& error) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "convoy-replay-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) {
            error = std::string("cannot make a temporary data folder for the replay: ") + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        return true;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool seedStore(const std::filesystem::path& file, const std::vector<std::pair<std::string, StoreValue>>& entries,
               std::string& error) {
    try {
        auto store = Store::open(file);
        StoreBatch batch;
        for (const auto& [key, value] : entries) {
            if (const int32_t* i = std::get_if<int32_t>(&value)) batch.setInt(key, *i);
            else batch.setString(key, std::get<std::string>(value));
        }
        store->commit(batch);
        if (store->flush()) return true;
        error = "cannot write the replay's saved progress: " + store->lastError();
    } catch (const std::exception& e) {
        error = std::string("cannot write the replay's saved progress: ") + e.what();
    }
    return false;
}

// --replay: the recorded run's options and store, in a folder of its own, with this command
// line's outputs.
int runReplay(const Options& options, const std::function<void(World&)>& prepareWorld) {
    ReplayReader reader;
    TemporaryFolder data;
    std::string error;
    if (!reader.open(options.replay, error) || !data.make(error) ||
        !seedStore(data.path() / kStoreFileName, reader.header().store, error)) {
        printError(error);
        return 2;
    }
    Options run = reader.header().options;
    run.headless = !options.window;
    run.dataDir = data.path();
    run.assets = options.assets;
    run.trace = options.trace;
    run.dump = options.dump;
    run.screenshot = options.screenshot;
    run.stats = options.stats;
    run.record = options.record;
    run.replay = options.replay;
    return playRun(run, prepareWorld, &reader);
}

}  // namespace

int runProgram(const Options& options, const std::function<void(World&)>& prepareWorld) {
    if (!options.replay.empty()) return runReplay(options, prepareWorld);
    return playRun(options, prepareWorld, nullptr);
}

int checkScenes(const Options& options) {
    const std::filesystem::path assets = options.assets.empty() ? defaultAssetsDir() : options.assets;
    // No folder is an error in the command line, not a folder of data without errors.
    std::error_code ec;
    if (!std::filesystem::is_directory(assets, ec)) {
        printError("no assets folder at " + assets.string());
        return 2;
    }
    const int status = convoy::checkAllScenes(assets);
    std::string error;
    if (!flushStandardOutput(error)) {
        printError(error);
        return 2;
    }
    return status;
}

}  // namespace convoy::app
