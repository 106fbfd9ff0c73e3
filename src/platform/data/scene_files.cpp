// Scene and template files of an assets folder, read into trees and built into a world.
// Needs the file system, the parser and builder (scene_data) and the world. A scene is read
// with every template it names on the loading thread, then built; the checker builds every
// file once out of play and collects each error once. The folder per world and the templates
// kept for the run live in the world's SceneFilesState.
//
// Index (search for "--- NAME"):
//   (top)    file names, reading a scene with its templates, resources
//   checks   the out-of-play check of every scene and template, and what they lead to
#include "platform/data/scene_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/core/text.h"
#include "platform/core/world.h"
#include "platform/data/scene_check.h"
#include "platform/data/scene_data.h"
#include "platform/data/scene_names.h"

namespace convoy {

namespace fs = std::filesystem;

namespace {

// The folder of the most recent scene file source, for worlds that were handed a source
// without being given the folder (the program's provider path).
std::mutex g_assetsMutex;
fs::path g_lastAssets;

void rememberAssets(const fs::path& assets) {
    std::lock_guard lock(g_assetsMutex);
    g_lastAssets = assets;
}

fs::path lastAssets() {
    std::lock_guard lock(g_assetsMutex);
    return g_lastAssets;
}

bool validName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> readFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path sceneFile(const fs::path& assets, std::string_view name) {
    return assets / "scenes" / (std::string(name) + ".json");
}

data::TemplateFetch fetcher(const fs::path& assets) {
    return [assets](std::string_view name) -> std::optional<data::TemplateText> {
        const fs::path file = templateFile(assets, name);
        if (file.empty()) return std::nullopt;
        auto text = readFile(file);
        if (!text) return std::nullopt;
        return data::TemplateText{file.string(), std::move(*text)};
    };
}

// Per world: where its files are and the templates read for the whole run.
struct SceneFilesState : WorldSystem {
    fs::path assets;
    std::unordered_map<std::string, Ref<GameObject>> runTemplates;

    GameObject* runTemplate(std::string_view name) const {
        auto it = runTemplates.find(std::string(name));
        return it == runTemplates.end() ? nullptr : it->second.get();
    }
    fs::path folder() const { return assets.empty() ? lastAssets() : assets; }
};

// A scene (or a lone template, for checks) read and checked, plus every template it needs.
struct ReadData {
    data::Tree scene;
    std::vector<std::string> templateNames;  // in the order first named
    std::map<std::string, std::shared_ptr<const data::Tree>, std::less<>> templates;
};

bool readScene(const fs::path& assets, std::string_view name, ReadData& out, std::vector<std::string>& errors) {
    const fs::path file = sceneFile(assets, name);
    auto text = readFile(file);
    if (!text) {
        errors.push_back(file.string() + ": /: cannot read the file");
        return false;
    }
    data::TemplateSet templates(fetcher(assets));
    const size_t before = errors.size();
    data::parseScene(*text, file.string(), name, templates, out.scene, errors);
    templates.collectReferenced(out.scene, out.templateNames, errors);
    for (const auto& [n, t] : templates.loaded()) out.templates.emplace(n, t);
    return errors.size() == before;
}

// Makes the world templates `read` needs (reusing those kept for the run) and calls `fn`
// with a lookup by name. `made` gets the roots created here.
bool buildTemplates(World& world, const ReadData& read, const SceneFilesState& state,
                    std::unordered_map<std::string, GameObject*>& roots, std::vector<GameObject*>& made,
                    std::string& error) {
    std::vector<std::string> fresh;
    for (const std::string& n : read.templateNames) {
        if (GameObject* kept = state.runTemplate(n)) {
            roots[n] = kept;
            continue;
        }
        GameObject& root = world.createTemplate(n);
        made.push_back(&root);
        roots[n] = &root;
        fresh.push_back(n);
    }
    auto lookup = [&roots](std::string_view n) -> GameObject* {
        auto it = roots.find(std::string(n));
        return it == roots.end() ? nullptr : it->second;
    };
    for (const std::string& n : fresh) {
        auto it = read.templates.find(n);
        if (it == read.templates.end() || !data::buildTemplateInto(world, *it->second, *roots[n], lookup, error))
            return false;
    }
    return true;
}

class FileScene : public PreparedScene {
public:
    FileScene(fs::path assets, ReadData read) : assets_(std::move(assets)), read_(std::move(read)) {}

    bool build(World& world, std::string& error) override {
        auto& state = world.system<SceneFilesState>();
        if (state.assets.empty()) state.assets = assets_;
        std::unordered_map<std::string, GameObject*> roots;
        std::vector<GameObject*> made;
        // Made while the scene is being built, these templates belong to it; on failure the
        // world removes them with the rest.
        if (!buildTemplates(world, read_, state, roots, made, error)) return false;
        auto lookup = [&roots](std::string_view n) -> GameObject* {
            auto it = roots.find(std::string(n));
            return it == roots.end() ? nullptr : it->second;
        };
        return data::buildTree(world, read_.scene, nullptr, lookup, error);
    }

private:
    fs::path assets_;
    ReadData read_;
};

class SceneFileSource : public SceneSource {
public:
    explicit SceneFileSource(fs::path assets) : assets_(std::move(assets)) {}

    bool has(std::string_view name) const override {
        if (!validName(name)) return false;
        std::error_code ec;
        return fs::is_regular_file(sceneFile(assets_, name), ec);
    }

    std::unique_ptr<PreparedScene> prepare(std::string_view name, std::string& error) const override {
        if (!validName(name)) {
            error = "no scene file for \"" + std::string(name) + "\"";
            return nullptr;
        }
        ReadData read;
        std::vector<std::string> errors;
        if (!readScene(assets_, name, read, errors)) {
            error = errors.empty() ? "cannot read the scene" : errors.front();
            return nullptr;
        }
        return std::make_unique<FileScene>(assets_, std::move(read));
    }

private:
    fs::path assets_;
};

std::vector<std::string> jsonStems(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".json" && entry.is_regular_file(ec))
            out.push_back(entry.path().stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::shared_ptr<SceneSource> makeSceneFileSource(const fs::path& assets) {
    rememberAssets(assets);
    return std::make_shared<SceneFileSource>(assets);
}

void useSceneFiles(World& world, const fs::path& assets) {
    world.system<SceneFilesState>().assets = assets;
    world.addSceneSource(makeSceneFileSource(assets));
}

fs::path templateFile(const fs::path& assets, std::string_view name) {
    if (!validName(name)) return {};
    std::error_code ec;
    for (const char* folder : {"resources", "templates"}) {
        fs::path f = assets / folder / (std::string(name) + ".json");
        if (fs::is_regular_file(f, ec)) return f;
    }
    return {};
}

std::vector<std::string> sceneNames(const fs::path& assets) { return jsonStems(assets / "scenes"); }

std::vector<std::string> templateNames(const fs::path& assets) {
    std::vector<std::string> out = jsonStems(assets / "resources");
    for (auto& n : jsonStems(assets / "templates")) out.push_back(n);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

GameObject* resourceTemplate(World& world, std::string_view name) {
    auto& state = world.system<SceneFilesState>();
    if (GameObject* kept = state.runTemplate(name)) return kept;
    const fs::path assets = state.folder();
    ReadData read;
    std::vector<std::string> errors;
    data::TemplateSet templates(fetcher(assets));
    auto tree = templates.get(name, errors, (assets / "resources").string() + ": /");
    if (tree) {
        std::vector<std::string> names{std::string(name)};
        templates.collectReferenced(*tree, names, errors);
        read.templateNames = std::move(names);
        for (const auto& [n, t] : templates.loaded()) read.templates.emplace(n, t);
    }
    if (!errors.empty()) {
        for (const auto& e : errors) log::error(e);
        return nullptr;
    }
    std::unordered_map<std::string, GameObject*> roots;
    std::vector<GameObject*> made;
    std::string error;
    if (!buildTemplates(world, read, state, roots, made, error)) {
        log::error(error);
        for (auto it = made.rbegin(); it != made.rend(); ++it) world.destroyImmediate(**it);
        return nullptr;
    }
    // Made outside a scene build, they stay for the run.
    if (!world.isBuildingScene())
        for (GameObject* t : made) state.runTemplates[t->name()] = t->ref();
    return roots[std::string(name)];
}

GameObject* spawnResource(World& world, std::string_view name) {
    GameObject* t = resourceTemplate(world, name);
    return t ? &world.spawn(*t) : nullptr;
}

// --- checks ---------------------------------------------------------------------------------------

namespace {

// Every template and scene built once out of play, under one holder object, so no component
// hook runs; each problem is reported once, however many files run into it. What the files name
// must be there too: every scene they lead to, every built-in resource their types spawn.
class SceneChecker {
public:
    explicit SceneChecker(const fs::path& assets)
        : assets_(assets), state_(world_.system<SceneFilesState>()), templates_(fetcher(assets)) {
        for (std::string& n : sceneNames(assets)) scenes_.insert(std::move(n));
        state_.assets = assets;
        holder_ = &world_.createTemplate("(checking)");
    }
    ~SceneChecker() { world_.destroyImmediate(*holder_); }

    void report(const std::string& line) {
        if (seen_.insert(line).second) lines_.push_back(line);
    }
    std::vector<std::string> takeLines() { return std::move(lines_); }

    // One set for every template: each is read once and its problems reported once, so a chain of
    // templates placing each other checks in time linear in its length.
    void checkTemplate(const std::string& name) {
        std::error_code ec;
        const fs::path inResources = assets_ / "resources" / (name + ".json");
        const fs::path inTemplates = assets_ / "templates" / (name + ".json");
        if (fs::is_regular_file(inResources, ec) && fs::is_regular_file(inTemplates, ec))
            report(inTemplates.string() + ": /: template \"" + name + "\" is also a built-in resource (" +
                   inResources.string() + ")");
        std::vector<std::string> errors;
        auto tree = templates_.get(name, errors, templateFile(assets_, name).string() + ": /");
        ReadData read;
        const bool found = tree && templates_.collectReferenced(*tree, read.templateNames, errors);
        for (const auto& e : errors) report(e);
        if (!found) return;
        checkNames(*tree);
        checkFiles(*tree);
        for (const std::string& n : read.templateNames)
            if (auto it = templates_.loaded().find(n); it != templates_.loaded().end())
                read.templates.emplace(n, it->second);
        tryBuild(read, tree.get(), name);
    }

    void checkScene(const std::string& name) {
        ReadData read;
        std::vector<std::string> errors;
        if (!readScene(assets_, name, read, errors)) {
            for (const auto& e : errors) report(e);
            return;
        }
        checkFiles(read.scene);
        checkNames(read.scene);
        tryBuild(read, nullptr, name);
    }

    // A missing resource is one line, naming its first user, however many need it.
    void reportMissingResources() {
        for (const auto& [name, user] : neededResources_)
            if (templateFile(assets_, name).empty())
                report((assets_ / "resources" / (name + ".json")).string() + ": /: no such file; " + user.first +
                       " spawns the built-in resource \"" + name + "\" (" + user.second + ")");
    }

private:
    // The files that fields name (models): each value the field's own check finds wrong.
    void checkFiles(const data::Tree& tree) {
        for (const data::Node& node : tree.nodes)
            for (const data::ComponentData& c : node.components)
                for (const data::FieldValue& fv : c.fields) {
                    if (!fv.field->fileCheck) continue;
                    auto check = [&](const data::Value& v) {
                        if (v.kind != FieldKind::String) return;
                        if (std::string why = fv.field->fileCheck(assets_, v.s); !why.empty())
                            report(v.where + ": " + why);
                    };
                    if (fv.value.isList)
                        for (const data::Value& item : fv.value.items) check(item);
                    else check(fv.value);
                }
    }

    void checkNames(const data::Tree& tree) {
        data::forEachSceneName(tree, [this](std::string_view scene, const std::string& where, std::string_view hook) {
            if (scenes_.find(scene) != scenes_.end()) return;
            report(where + ": " + (hook.empty() ? std::string() : std::string(hook) + " opens the ") +
                   "unknown scene \"" + excerpt(scene) + "\"");
        });
        data::forEachNeededResource(tree,
                                    [this](std::string_view resource, std::string_view type, const std::string& where) {
                                        neededResources_.try_emplace(std::string(resource), std::string(type), where);
                                    });
    }

    // Builds the templates the file places, then the file itself; then removes it all.
    void tryBuild(const ReadData& read, const data::Tree* asTemplate, std::string_view templateName) {
        std::unordered_map<std::string, GameObject*> roots;
        std::vector<GameObject*> made;
        std::string error;
        bool ok = buildTemplates(world_, read, state_, roots, made, error);
        if (ok) {
            auto lookup = [&roots](std::string_view n) -> GameObject* {
                auto it = roots.find(std::string(n));
                return it == roots.end() ? nullptr : it->second;
            };
            if (asTemplate) {
                GameObject& root = world_.create(std::string(templateName), holder_);
                ok = data::buildTemplateInto(world_, *asTemplate, root, lookup, error);
            } else {
                ok = data::buildTree(world_, read.scene, holder_, lookup, error);
            }
        }
        if (!ok) report(error);
        // From the last child: each removal is then constant, so a big scene checks in linear time.
        while (const int n = holder_->transform().childCount())
            world_.destroyImmediate(*holder_->transform().childObject(n - 1));
        for (auto it = made.rbegin(); it != made.rend(); ++it) world_.destroyImmediate(**it);
    }

    fs::path assets_;
    World world_;
    SceneFilesState& state_;
    data::TemplateSet templates_;
    GameObject* holder_ = nullptr;
    std::vector<std::string> lines_;
    std::set<std::string> seen_;
    std::set<std::string, std::less<>> scenes_;
    // Each resource by name: the type and the place of its first user.
    std::map<std::string, std::pair<std::string, std::string>> neededResources_;
};

}  // namespace

std::vector<std::string> checkSceneErrors(const fs::path& assets) {
    std::error_code ec;
    if (!fs::is_directory(assets / "scenes", ec)) return {(assets / "scenes").string() + ": no scenes folder"};
    SceneChecker checker(assets);
    for (const std::string& name : templateNames(assets)) checker.checkTemplate(name);
    for (const std::string& name : sceneNames(assets)) checker.checkScene(name);
    checker.reportMissingResources();
    return checker.takeLines();
}

int checkAllScenes(const fs::path& assets) {
    const std::vector<std::string> lines = checkSceneErrors(assets);
    for (const auto& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stdout, "checked %zu scenes and %zu templates: %zu error%s\n", sceneNames(assets).size(),
                 templateNames(assets).size(), lines.size(), lines.size() == 1 ? "" : "s");
    return lines.empty() ? 0 : 2;
}

}  // namespace convoy
