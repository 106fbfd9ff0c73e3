// Feeds arbitrary bytes to the scene reader as a scene file (and, split at a NUL byte, as
// one template "T" it may place or name), then builds whatever reads cleanly. The reader
// must answer every input with either a built scene or error lines, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/list.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/world.h"
#include "platform/data/scene_data.h"

namespace {

using namespace convoy;

enum class Kind : int32_t { A, B };

struct Every : Component {
    bool b = false;
    int32_t i = 0;
    float f = 0;
    std::string s;
    Vec2 v2{};
    Vec3 v3{};
    Quat q{};
    Color c{};
    Ref<GameObject> o;
    Ref<Every> e;
    TemplateRef t;
    Binding call;
    Kind k = Kind::A;
    List<Ref<GameObject>> lo;
    List<float> lf;
    List<Ref<Every>> le;
    void Go() {}
    void Say(std::string) {}
    static void describe(TypeBuilder<Every>& t) {
        t.name("Every")
            .field("b", &Every::b)
            .field("i", &Every::i)
            .field("f", &Every::f)
            .field("s", &Every::s)
            .field("v2", &Every::v2)
            .field("v3", &Every::v3)
            .field("q", &Every::q)
            .field("c", &Every::c)
            .field("o", &Every::o)
            .field("e", &Every::e)
            .field("t", &Every::t)
            .field("call", &Every::call)
            .field("k", &Every::k, {"A", "B"})
            .field("lo", &Every::lo)
            .field("lf", &Every::lf)
            .field("le", &Every::le)
            .method("Go", &Every::Go)
            .method("Say", &Every::Say);
    }
};

// A registered component that is not an Every, so input can also name a type without fields.
struct Other : Component {
    static void describe(TypeBuilder<Other>& t) { t.name("Other"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer calls this function many times in one process; the static initializer adds the
    // types to the shared registry on the first call only.
    static bool registered = [] {
        TypeRegistry::instance().add<Every>();
        TypeRegistry::instance().add<Other>();
        return true;
    }();
    (void)registered;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Only the first NUL splits: "ab", NUL, "cd" gives the scene "ab" and the template "cd".
    // Without a NUL, find returns npos, so the whole input is the scene and the template stays
    // empty, which the loader below reports as not found.
    const size_t split = input.find('\0');
    const std::string scene(input.substr(0, split));
    const std::string templ = split == std::string_view::npos ? std::string() : std::string(input.substr(split + 1));

    data::TemplateSet templates([&](std::string_view name) -> std::optional<data::TemplateText> {
        if (name != "T" || templ.empty()) return std::nullopt;
        return data::TemplateText{"templates/T.json", templ};
    });
    data::Tree tree;
    std::vector<std::string> errors;
    data::parseScene(scene, "scenes/Fuzz.json", "Fuzz", templates, tree, errors);
    std::vector<std::string> names;
    templates.collectReferenced(tree, names, errors);
    // An empty message or one holding a line break counts as a failure too; the trap ends the
    // process, so the fuzzer records the input.
    for (const std::string& e : errors)
        if (e.empty() || e.find('\n') != std::string::npos) __builtin_trap();  // one line each
    if (!errors.empty()) return 0;

    World world;
    GameObject& holder = world.createTemplate("(fuzz)");
    std::vector<GameObject*> made;
    std::string error;
    bool ok = true;
    // Every root exists before the first one is filled, so lookup can resolve a template that
    // names a later one.
    for (const std::string& n : names) {
        GameObject& root = world.createTemplate(n);
        made.push_back(&root);
    }
    auto lookup = [&](std::string_view n) -> GameObject* {
        for (GameObject* m : made)
            if (m->name() == n) return m;
        return nullptr;
    };
    for (size_t k = 0; k < names.size() && ok; ++k) {
        auto it = templates.loaded().find(names[k]);
        ok = it != templates.loaded().end() && data::buildTemplateInto(world, *it->second, *made[k], lookup, error);
    }
    if (ok) data::buildTree(world, tree, &holder, lookup, error);
    // The built scene goes before the template roots it may refer to; the roots then go in reverse
    // order of creation. This also runs after a failed build.
    world.destroyImmediate(holder);
    for (auto it = made.rbegin(); it != made.rend(); ++it) world.destroyImmediate(**it);
    return 0;
}
