// The engine's per-component tick dispatch: a full level has a few hundred ticking
// components, so one tick per component must cost a handful of nanoseconds.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/world.h"

namespace {

struct Spinner : convoy::Component {
    float angle = 0.0f;
    int frames = 0;
    void onPhysicsTick() override { angle += 0.5f; }
    void onFrame() override { ++frames; }
};

constexpr int kComponents = 10000;

void buildScene(convoy::World& w) {
    w.registerScene("Bench", [](convoy::World& w) {
        // A shallow tree like a level's: roots with a few children each.
        for (int i = 0; i < kComponents / 4; ++i) {
            convoy::GameObject& root = w.create("Root");
            root.addComponent<Spinner>();
            for (int c = 0; c < 3; ++c) w.create("Child", &root).addComponent<Spinner>();
        }
    });
    w.loadScene("Bench");
    w.frame(0.02f);  // starts everything
}

}  // namespace

// One frame of exactly one fixed step: one physics tick and one frame tick per component.
static void BM_TickDispatch(benchmark::State& state) {
    auto w = std::make_unique<convoy::World>(1);
    buildScene(*w);
    for (auto _ : state) w->frame(0.02f);
    const auto ticks = state.iterations() * int64_t(kComponents) * 2;
    state.SetItemsProcessed(ticks);
    // Seconds per component per tick (shown scaled, e.g. "4.2n").
    state.counters["per_component_tick"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickDispatch)->Unit(benchmark::kMicrosecond);
