#pragma once
// Small component types and a throw-away assets folder for the data tests.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "platform/core/list.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/value.h"

namespace datatest {

using namespace convoy;

enum class Mood : int32_t { Calm, Angry, Sleepy };

// One field of every kind the tables support, plus a creation counter outside the table.
struct Probe : Component {
    bool flag = false;
    int32_t count = 7;
    float speed = 1.5f;
    std::string label = "probe";
    Vec2 size{1, 2};
    Vec3 offset{};
    Quat turn{};
    Color tint{};
    Ref<GameObject> target;
    Ref<Probe> peer;
    TemplateRef spawn;
    Binding onTap;
    Mood mood = Mood::Calm;
    List<Ref<GameObject>> items;
    List<int32_t> numbers;
    int created = 0;  // not data

    void onCreate() override { ++created; }

    static void describe(TypeBuilder<Probe>& t) {
        t.name("Probe")
            .field("flag", &Probe::flag)
            .field("count", &Probe::count)
            .field("speed", &Probe::speed)
            .field("label", &Probe::label)
            .field("size", &Probe::size)
            .field("offset", &Probe::offset)
            .field("turn", &Probe::turn)
            .field("tint", &Probe::tint)
            .field("target", &Probe::target)
            .field("peer", &Probe::peer)
            .field("spawn", &Probe::spawn)
            .field("onTap", &Probe::onTap)
            .field("mood", &Probe::mood, {"Calm", "Angry", "Sleepy"})
            .field("items", &Probe::items)
            .field("numbers", &Probe::numbers);
    }
};

// A control target: hooks with and without an argument.
struct Switch : Component {
    int32_t presses = 0;
    std::string said;
    int32_t picked = -1;
    void Toggle() { ++presses; }
    void Say(std::string s) { said = std::move(s); }
    void Pick(int32_t n) { picked = n; }
    static void describe(TypeBuilder<Switch>& t) {
        t.name("Switch")
            .field("presses", &Switch::presses)
            .method("Toggle", &Switch::Toggle)
            .method("Say", &Switch::Say)
            .method("Pick", &Switch::Pick);
    }
};

// A way to other scenes, as the field tables mark them: a field and a list naming scenes, a
// hook whose argument names one, a hook that always opens "Home", and a resource it spawns.
struct Portal : Component {
    std::string to;
    List<std::string> stops;
    void Go(std::string) {}
    void GoHome() {}
    static void describe(TypeBuilder<Portal>& t) {
        t.name("Portal")
            .field("to", &Portal::to)
            .namesScene()
            .field("stops", &Portal::stops)
            .namesScene()
            .method("Go", &Portal::Go)
            .namesScene()
            .method("GoHome", &Portal::GoHome)
            .opensScene("Home")
            .needsResource("Curtain");
    }
};

inline void registerTestTypes() {
    TypeRegistry::instance().add<Probe>();
    TypeRegistry::instance().add<Switch>();
    TypeRegistry::instance().add<Portal>();
}

// A fresh assets folder under the system temp dir, removed again at the end.
class TempAssets {
public:
    TempAssets() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("convoy-data-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "scenes");
        std::filesystem::create_directories(dir_ / "templates");
        std::filesystem::create_directories(dir_ / "resources");
    }
    ~TempAssets() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    // e.g. write("scenes/Level 1.json", "{...}")
    void write(const std::string& relative, const std::string& text) const {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    void copyFixture(const std::string& fixture, const std::string& relative) const {
        std::filesystem::copy_file(std::filesystem::path(CONVOY_SOURCE_DIR) / "tests/fixtures" / fixture,
                                   dir_ / relative, std::filesystem::copy_options::overwrite_existing);
    }
    // The folder's prefix as it appears in messages, with the trailing slash.
    std::string prefix() const { return dir_.string() + "/"; }

private:
    std::filesystem::path dir_;
};

}  // namespace datatest
