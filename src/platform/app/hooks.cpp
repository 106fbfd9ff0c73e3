/*
 * Process-wide state that libraries and the runner share: providers, the tap handler, the
 * level-end mark, run settings, frame figures and the notice. The setters store values and the
 * getters hand out references to them, without locks. The runner should set the clock and the
 * stats switch before frames run, since levelEnded() and reportFrameStat() read them when called.
 */
#include "platform/app/hooks.h"

#include "platform/core/world.h"

namespace convoy::app {

namespace {
std::vector<SceneSourceProvider>& providers() {
    static std::vector<SceneSourceProvider> p;
    return p;
}
TapHandler& tapSlot() {
    static TapHandler h;
    return h;
}
std::optional<LevelEndMark> g_levelEnd;
bool g_stats = false;
RunInfo g_runInfo;
const double* g_runClock = nullptr;
}  // namespace

void addSceneSourceProvider(SceneSourceProvider provider) {
    if (provider) providers().push_back(std::move(provider));
}
const std::vector<SceneSourceProvider>& sceneSourceProviders() { return providers(); }
void clearSceneSourceProviders() { providers().clear(); }

void setTapHandler(TapHandler handler) { tapSlot() = std::move(handler); }
const TapHandler& tapHandler() { return tapSlot(); }

Trace::Line levelEnded() {
    if (!g_levelEnd) {
        LevelEndMark m;
        if (World::exists()) m.frame = World::current().frameCount();
        // The runner's clock comes first, then the world's unscaled time, then 0. g_runClock is a
        // kept pointer, so its double must live until it is replaced.
        m.runSeconds = g_runClock ? *g_runClock : (World::exists() ? double(World::current().unscaledTime()) : 0.0);
        g_levelEnd = m;
    }
    return traceEvent("level.end");
}
const std::optional<LevelEndMark>& levelEndMark() { return g_levelEnd; }
void resetLevelEnd() { g_levelEnd.reset(); }

void reportFrameStat(std::string_view name, double value) {
    if (!g_stats) return;
    auto& stats = detail::frameStats();
    for (auto& s : stats) {
        if (s.name == name) {
            s.values.push_back(value);
            return;
        }
    }
    // The first report of a name adds its entry; the reserve keeps early frames from reallocating.
    stats.push_back({std::string(name), {value}});
    stats.back().values.reserve(4096);
}
bool statsEnabled() { return g_stats; }

const RunInfo& runInfo() { return g_runInfo; }

namespace {
std::string g_notice;
}  // namespace
const std::string& notice() { return g_notice; }

namespace detail {
void setRunInfo(RunInfo info) { g_runInfo = std::move(info); }
void setStatsEnabled(bool on) { g_stats = on; }
std::vector<FrameStat>& frameStats() {
    static std::vector<FrameStat> s;
    return s;
}
void setRunClock(const double* runSeconds) { g_runClock = runSeconds; }
void setNotice(std::string text) { g_notice = std::move(text); }
}  // namespace detail

}  // namespace convoy::app
