// The garage re-reads the per-car keys of every car on every frame; those reads must be cheap.
#include "platform/store/store.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

static void BM_StoreCachedRead(benchmark::State& state) {
    auto store = convoy::Store::inMemory();
    std::vector<std::string> keys;
    // Three keys for each of five cars give 15 names, built before the timed loop so that string
    // building is not measured.
    for (int i = 0; i < 5; ++i) {
        keys.push_back("Car" + std::to_string(i) + "Selected");
        keys.push_back("CarLocks" + std::to_string(i));
        keys.push_back("Car" + std::to_string(i));
    }
    for (size_t i = 0; i < keys.size(); ++i) store->setInt(keys[i], int32_t(i % 2));
    store->setInt("AvailableMoney", 1200);
    store->setString("MarketLevel", "Level 3");

    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->getInt(keys[next], 0));
        // Wraps by comparison, index 14 going back to 0, so the timed loop cycles through all 15
        // keys without a division.
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreCachedRead);
