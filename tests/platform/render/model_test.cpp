// Models: the shipped .glb files and small ones written here read as meshes in our axes with
// their colours; a missing or damaged file is one line naming it and what is wrong; a template
// naming a bad model is one line under the scene check; and a model draws, its "Tint" part in
// the renderer's colour and its other part in its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/data/scene_check.h"
#include "platform/render/components.h"
#include "platform/render/model.h"
#include "platform/render/render.h"
#include "support/render_run.h"

using namespace convoy;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kAssets = fs::path(CONVOY_SOURCE_DIR) / "assets";

// A binary glTF file from its JSON and its one buffer.
std::vector<uint8_t> glb(const json& doc, const std::vector<uint8_t>& bin) {
    std::string text = doc.dump();
    while (text.size() % 4) text.push_back(' ');
    std::vector<uint8_t> b = bin;
    while (b.size() % 4) b.push_back(0);
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + b.size()));
    u32(static_cast<uint32_t>(text.size()));
    out.insert(out.end(), {'J', 'S', 'O', 'N'});
    out.insert(out.end(), text.begin(), text.end());
    u32(static_cast<uint32_t>(b.size()));
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

template <class T>
void put(std::vector<uint8_t>& bin, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bin.insert(bin.end(), p, p + sizeof(T));
}

// Two squares lying on y = 0 facing up, in glTF's axes: x from -1 to 0 in the material "Tint"
// (white), x from 0 to 1 in "Paint" (blue). Each square's corners wind counter-clockwise
// seen from above.
json twoSquares(std::vector<uint8_t>& bin) {
    const float squares[2][4][3] = {{{-1, 0, -1}, {-1, 0, 1}, {0, 0, 1}, {0, 0, -1}},
                                    {{0, 0, -1}, {0, 0, 1}, {1, 0, 1}, {1, 0, -1}}};
    json doc = {
        {"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", {0}}}}}, {"nodes", {{{"mesh", 0}}}}};
    json prims = json::array(), accessors = json::array(), views = json::array();
    for (int s = 0; s < 2; ++s) {
        const size_t at = bin.size();
        for (const auto& p : squares[s])
            for (float c : p) put(bin, c);
        views.push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", 48}});
        accessors.push_back(
            {{"bufferView", views.size() - 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}});
        const size_t idx = bin.size();
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) put(bin, i);
        views.push_back({{"buffer", 0}, {"byteOffset", idx}, {"byteLength", 12}});
        accessors.push_back(
            {{"bufferView", views.size() - 1}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}});
        prims.push_back(
            {{"attributes", {{"POSITION", accessors.size() - 2}}}, {"indices", accessors.size() - 1}, {"material", s}});
        while (bin.size() % 4) bin.push_back(0);
    }
    doc["meshes"] = {{{"primitives", prims}}};
    doc["accessors"] = accessors;
    doc["bufferViews"] = views;
    doc["materials"] = {{{"name", "Tint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}},
                        {{"name", "Paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.1, 0.2, 0.9, 1}}}}}};
    doc["buffers"] = {{{"byteLength", bin.size()}}};
    return doc;
}

std::vector<uint8_t> twoSquaresFile() {
    std::vector<uint8_t> bin;
    const json doc = twoSquares(bin);
    return glb(doc, bin);
}

std::vector<uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
public:
    TempDir() : dir_(fs::temp_directory_path() / ("convoy-models-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~TempDir() { fs::remove_all(dir_); }
    const fs::path& path() const { return dir_; }
    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path p = dir_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    void writeText(const std::string& name, const std::string& text) const {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    fs::path dir_;
};

}  // namespace

TEST(ModelFile, EveryShippedModelReadsAsAClosedMeshStandingOnTheGround) {
    for (const char* name :
         {"compact", "pickup", "van", "sport", "taxi", "jeep", "police", "bus", "carriage", "person"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto m = readModelFile(kAssets / "models" / (std::string(name) + ".glb"), error);
        ASSERT_TRUE(m) << error;
        EXPECT_EQ(m->mesh.positions.size() / 3, m->mesh.colors.size());
        EXPECT_GT(m->mesh.indices.size(), 36u);
        EXPECT_EQ(m->mesh.indices.size() % 3, 0u);
        EXPECT_NEAR(m->bounds.min.y, 0.0f, 0.35f);
        EXPECT_FALSE(m->doubleSided);
        // Some part takes the renderer's colour (paint, body, shirt), some keeps its own.
        bool tinted = false, own = false;
        for (uint32_t c : m->mesh.colors) (c >> 24 ? tinted : own) = true;
        EXPECT_TRUE(tinted);
        EXPECT_TRUE(own);
    }
    std::string error;
    auto person = readModelFile(kAssets / "models" / "person.glb", error);
    ASSERT_TRUE(person);
    EXPECT_NEAR(person->bounds.max.y, 1.8f, 0.1f);
    auto bus = readModelFile(kAssets / "models" / "bus.glb", error);
    ASSERT_TRUE(bus);
    // Nose forward along z, about the length of the cars' 3-unit collider.
    EXPECT_NEAR(bus->bounds.max.z - bus->bounds.min.z, 3.2f, 0.4f);
}

TEST(ModelFile, ReadsPartsInOurAxesWithTheirColoursAndTint) {
    std::string error;
    auto m = readModelBytes(twoSquaresFile(), "squares.glb", error);
    ASSERT_TRUE(m) << error;
    // Corners of one colour at one place are one vertex: two squares of four.
    ASSERT_EQ(m->mesh.positions.size(), 8u * 3);
    ASSERT_EQ(m->mesh.indices.size(), 12u);
    // glTF's x points left: the "Tint" square (its x -1..0) lies at our x 0..1.
    for (size_t t = 0; t < m->mesh.indices.size(); t += 3) {
        const uint32_t* tri = &m->mesh.indices[t];
        Vec3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = {m->mesh.positions[tri[k] * 3], m->mesh.positions[tri[k] * 3 + 1],
                    m->mesh.positions[tri[k] * 3 + 2]};
        const float cx = (p[0].x + p[1].x + p[2].x) / 3;
        const uint32_t c = m->mesh.colors[tri[0]];
        if (cx > 0) {
            EXPECT_EQ(c, 0xFFFFFFFFu);  // white, fully painted
        } else {
            EXPECT_EQ(c, (0u << 24) | (230u << 16) | (51u << 8) | 26u);  // its own blue, unpainted
        }
        // Still facing up after the mirror: counter-clockwise about +y in our axes.
        const Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
        EXPECT_GT(n.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(m->bounds.min.x, -1.0f);
    EXPECT_FLOAT_EQ(m->bounds.max.x, 1.0f);
    EXPECT_FLOAT_EQ(m->bounds.max.y, 0.0f);
}

// Each damaged file gives one line that names it and says what is wrong.
TEST(ModelFile, DamagedFilesAreOneLineNamingTheFault) {
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* says;
    };
    auto edited = [](const std::function<void(json&)>& edit) {
        return [edit] {
            std::vector<uint8_t> bin;
            json doc = twoSquares(bin);
            edit(doc);
            return glb(doc, bin);
        };
    };
    const std::vector<uint8_t> good = twoSquaresFile();
    const std::vector<Case> cases = {
        {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)); }, ""},
        {"bad magic",
         [&] {
             auto b = good;
             b[0] = 'x';
             return b;
         },
         "not a binary glTF file"},
        {"empty", [] { return std::vector<uint8_t>(); }, "not a binary glTF file"},
        {"positions as VEC2", edited([](json& d) { d["accessors"][0]["type"] = "VEC2"; }),
         "POSITION must be VEC3, got VEC2"},
        {"positions as shorts", edited([](json& d) { d["accessors"][0]["componentType"] = 5122; }),
         "POSITION must hold float, got short"},
        {"indices as floats", edited([](json& d) { d["accessors"][1]["componentType"] = 5126; }), "indices must hold"},
        {"indices as VEC3", edited([](json& d) { d["accessors"][1]["type"] = "VEC3"; }), "indices must be SCALAR"},
        {"index past the vertices", edited([](json& d) { d["accessors"][0]["count"] = 2; }), "past the 2 vertices"},
        {"accessor past its view", edited([](json& d) { d["accessors"][2]["count"] = 400; }),
         "run past the buffer view"},
        {"view past its buffer", edited([](json& d) { d["bufferViews"][0]["byteLength"] = 4000; }), ""},
        {"huge offset", edited([](json& d) { d["accessors"][0]["byteOffset"] = 4294967000u; }), ""},
        {"huge stride", edited([](json& d) { d["bufferViews"][0]["byteStride"] = 4000000000u; }), ""},
        {"missing material", edited([](json& d) { d["meshes"][0]["primitives"][1]["material"] = 7; }),
         "material 7 missing"},
        {"lines, not triangles", edited([](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 1; }),
         "only triangles"},
        {"no scene", edited([](json& d) {
             d.erase("scenes");
             d.erase("scene");
         }),
         "no scene"},
        {"node cycle", edited([](json& d) { d["nodes"][0]["children"] = {0}; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(readModelBytes(c.bytes(), "broken.glb", error));
        EXPECT_EQ(error.rfind("broken.glb: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_GT(error.size(), std::string("broken.glb: ").size());
    }
}

TEST(ModelFile, AMissingFileIsOneLineAndTheLibrarySaysItOnce) {
    TempDir dir;
    const fs::path missing = dir.path() / "models" / "nothing.glb";
    std::string error;
    EXPECT_FALSE(readModelFile(missing, error));
    EXPECT_EQ(error, missing.string() + ": no such model file");

    log::startCapture();
    std::string first, second;
    EXPECT_EQ(libraryModel(missing.string(), &first), nullptr);
    EXPECT_EQ(libraryModel(missing.string(), &second), nullptr);
    const std::string logged = log::stopCapture();
    EXPECT_EQ(first, second);
    EXPECT_NE(logged.find("nothing.glb: no such model file"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("nothing.glb"), logged.rfind("nothing.glb")) << logged;

    // One read per file: the same model both times.
    const fs::path good = dir.write("models/squares.glb", twoSquaresFile());
    const Model* a = libraryModel(good.string());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(libraryModel(good.string()), a);
}

TEST(ModelCheck, ATemplateNamingABadModelIsOneLineUnderTheSceneCheck) {
    registerRenderTypes();
    TempDir dir;
    dir.writeText("scenes/Empty.json", R"({"objects": []})");
    dir.write("models/broken.glb", {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 0});
    dir.write("models/good.glb", twoSquaresFile());
    dir.writeText("templates/Good.json",
                  R"({"components": [{"type": "MeshRenderer", "fields": {"model": "models/good.glb"}}]})");
    dir.writeText("templates/Lost.json", R"({"children": [{"name": "Body", "components": [
        {"type": "MeshRenderer", "fields": {"model": "models/lost.glb"}}]}]})");
    dir.writeText("templates/Broken.json",
                  R"({"components": [{"type": "MeshRenderer", "fields": {"model": "models/broken.glb"}}]})");
    const std::vector<std::string> lines = checkSceneErrors(dir.path());
    ASSERT_EQ(lines.size(), 2u) << (lines.empty() ? "" : lines[0]);
    const std::string broken = (dir.path() / "templates" / "Broken.json").string() +
                               ": /components/0/fields/model: " + (dir.path() / "models" / "broken.glb").string() +
                               ": not a binary glTF file";
    const std::string lost = (dir.path() / "templates" / "Lost.json").string() +
                             ": /children/0/components/0/fields/model: " +
                             (dir.path() / "models" / "lost.glb").string() + ": no such model file";
    EXPECT_EQ(lines[0].rfind(broken, 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], lost);
}

// The game's own types are not registered here, so only the model lines count.
TEST(ModelCheck, TheShippedAssetsNameOnlyModelsThatRead) {
    registerRenderTypes();
    for (const std::string& line : checkSceneErrors(kAssets))
        if (line.find("/fields/model: ") != std::string::npos) ADD_FAILURE() << line;
}

// A model drawn from above: its "Tint" square in the renderer's red, its own square blue.
TEST(ModelDrawing, AModelDrawsItsTintPartInTheRenderersColourAndTheRestInItsOwn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under xvfb-run)";
    TempDir dir;
    dir.write("assets/squares.glb", twoSquaresFile());
    const auto savedFactory = app::offscreenFrontendFactory();
    app::setOffscreenFrontendFactory(test::offscreenFactory(gpu::Api::Desktop));
    app::Options o;
    o.headless = true;
    o.scene = "Stage";
    o.dataDir = dir.path() / "data";
    o.assets = dir.path() / "assets";  // the screenshot goes beside it, never into it
    o.seconds = 0.1;
    o.screenshot = dir.path() / "stage.png";
    const Vec3 eye{0, 12, -6};
    test::playThroughRunner(o, [&](World& w) {
        w.registerScene("Stage", [&](World& world) {
            world.create("Environment").addComponent<RenderSettings>().fog = false;
            GameObject& sun = world.create("Sun");
            sun.transform().setEulerAngles({60, 0, 0});
            sun.addComponent<DirectionalLight>().shadows = false;
            GameObject& o2 = world.create("Squares");
            auto& m = o2.addComponent<MeshRenderer>();
            m.model = "squares.glb";
            m.size = {4, 1, 4};
            m.color = {0.9f, 0.1f, 0.1f, 1};
            GameObject& cam = world.create("Main Camera");
            cam.transform().setPosition(eye);
            cam.transform().lookAt({0, 0, 0});
            cam.addComponent<Camera>().backgroundColor = {0, 0, 0, 1};
        });
    });
    if (savedFactory) app::setOffscreenFrontendFactory(savedFactory);
    const test::Picture pic = test::loadPicture(o.screenshot);
    ASSERT_GT(pic.width, 0);
    // Our x points right, and the camera looks along +z: the "Tint" square (x 0..4) is on the
    // right of the picture, the blue one on the left.
    const test::Rgb right = pic.at(pic.width * 3 / 4, pic.height / 2);
    const test::Rgb left = pic.at(pic.width / 4, pic.height / 2);
    EXPECT_GT(right.r, 2 * right.g + 20) << right.r << "," << right.g << "," << right.b;
    EXPECT_GT(right.r, 2 * right.b + 20);
    EXPECT_GT(left.b, 2 * left.r + 20) << left.r << "," << left.g << "," << left.b;
    EXPECT_GT(left.b, left.g);
}
