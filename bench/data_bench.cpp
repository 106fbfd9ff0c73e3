// A scene of 2,000 objects read from its file, checked and built: the budget is 100 ms.
#include "platform/core/object.h"
#include "platform/core/world.h"
#include "platform/data/scene_files.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace convoy;

// The fields span the kinds of value a scene file can hold here: integer, float, string, vector,
// colour, object reference and list. The strings given to describe() have to match the keys that
// prop() writes, so a renamed field must change in both places.
struct BenchProp : Component {
    int32_t count = 0;
    float speed = 1;
    std::string label;
    Vec3 offset{};
    Color tint{};
    Ref<GameObject> neighbour;
    List<float> weights;
    static void describe(TypeBuilder<BenchProp>& t) {
        t.name("BenchProp")
            .field("count", &BenchProp::count)
            .field("speed", &BenchProp::speed)
            .field("label", &BenchProp::label)
            .field("offset", &BenchProp::offset)
            .field("tint", &BenchProp::tint)
            .field("neighbour", &BenchProp::neighbour)
            .field("weights", &BenchProp::weights);
    }
};

struct BenchLink : Component {
    List<Ref<GameObject>> parts;
    Ref<BenchProp> first;
    TemplateRef spawn;
    static void describe(TypeBuilder<BenchLink>& t) {
        t.name("BenchLink")
            .field("parts", &BenchLink::parts)
            .field("first", &BenchLink::first)
            .field("spawn", &BenchLink::spawn);
    }
};

std::string prop(int i, const std::string& neighbour) {
    return R"({"type": "BenchProp", "fields": {"count": )" + std::to_string(i) + R"(, "speed": 2.5, "label": "prop )" +
           std::to_string(i) + R"(", "offset": [1, 2, 3], "tint": [0.2, 0.4, 0.6, 1], "neighbour": {"ref": ")" +
           neighbour + R"("}, "weights": [0.1, 0.2, 0.3]}})";
}

// 100 groups of 19 objects (a root, nine props, three placed three-object templates with
// overrides) and 100 loose objects: 2,000 in all.
std::filesystem::path writeAssets() {
    const auto dir = std::filesystem::temp_directory_path() / ("convoy-bench-data-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "templates");
    std::ofstream(dir / "templates/Crate.json")
        << R"({"id": "root", "name": "Crate", "tag": "Obstacle", "components": [)" << prop(0, "lid")
        << R"(], "children": [{"id": "lid", "name": "Lid", "transform": {"position": [0, 1, 0]}, "components": [)"
        << prop(1, "root") << R"(]}, {"id": "base", "name": "Base", "components": [)" << prop(2, "lid") << "]}]}";
    std::string s = R"({"name": "Bench", "objects": [)";
    for (int g = 0; g < 100; ++g) {
        const std::string gid = "g" + std::to_string(g);
        if (g) s += ",";
        s += R"({"id": ")" + gid + R"(", "name": "Group )" + std::to_string(g) + R"(", "transform": {"position": [)" +
             std::to_string(g) +
             R"(, 0, 0], "euler": [0, 45, 0]}, "components": [{"type": "BenchLink", "fields": {"parts": [)";
        for (int k = 0; k < 9; ++k)
            s += std::string(k ? "," : "") + R"({"ref": ")" + gid + "p" + std::to_string(k) + "\"}";
        s += R"(], "first": {"ref": ")" + gid +
             R"(p0", "component": "BenchProp"}, "spawn": {"template": "Crate"}}}], "children": [)";
        for (int k = 0; k < 9; ++k) {
            const std::string id = gid + "p" + std::to_string(k);
            const std::string next = gid + "p" + std::to_string((k + 1) % 9);
            s += std::string(k ? "," : "") + R"({"id": ")" + id + R"(", "name": "Prop )" + std::to_string(k) +
                 R"(", "tag": "Tree", "transform": {"position": [0, 0, )" + std::to_string(k) +
                 R"(]}, "components": [)" + prop(k, next) + "]}";
        }
        for (int k = 0; k < 3; ++k) {
            s +=
                R"(, {"template": "Crate", "name": "Crate )" + std::to_string(k) +
                R"(", "transform": {"position": [2, 0, )" + std::to_string(k) +
                R"(]}, "overrides": [{"path": "Lid", "component": "BenchProp", "fields": {"count": 5, "neighbour": {"ref": ")" +
                gid + R"("}}}, {"path": "Base", "active": false}]})";
        }
        s += "]}";
    }
    for (int i = 0; i < 100; ++i)
        s += R"(, {"name": "Loose )" + std::to_string(i) + R"(", "layer": "Ignore Raycast", "components": [)" +
             prop(i, "g0") + "]}";
    s += "]}";
    std::ofstream(dir / "scenes/Bench.json") << s;
    return dir;
}

// Walks each root's tree depth first and does not look at the active state. The lambda takes
// itself as a parameter because it cannot name itself while its type is being deduced.
size_t countObjects(const World& w) {
    size_t n = 0;
    auto visit = [&](auto&& self, const GameObject& o) -> void {
        ++n;
        for (const GameObject* c : o.transform().children()) self(self, *c);
    };
    for (const GameObject* r : w.sceneRoots()) visit(visit, *r);
    return n;
}

}  // namespace

static void BM_SceneLoad2000(benchmark::State& state) {
    // The scene names both component types only by string, so they are registered before the first
    // load.
    TypeRegistry::instance().add<BenchProp>();
    TypeRegistry::instance().add<BenchLink>();
    const auto dir = writeAssets();
    World w;
    useSceneFiles(w, dir);
    // An untimed load proves the scene complete, so a broken one is not reported as a fast one.
    // This early return has to delete the directory itself.
    if (!w.loadScene("Bench") || countObjects(w) != 2000) {
        state.SkipWithError("the benchmark scene did not load as 2,000 objects");
        std::filesystem::remove_all(dir);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.loadScene("Bench"));
    }
    // Counted after the last timed load: roots left over from earlier loads would push the figure
    // above 2,000.
    state.counters["objects"] = double(countObjects(w));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SceneLoad2000)->Unit(benchmark::kMillisecond);
