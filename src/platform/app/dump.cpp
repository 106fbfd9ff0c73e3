/*
 * Writes the world and the store as one JSON text, built by appending to a single string.
 * dumpJson() puts the scene's header values and the store's entries first, then walks the scene's
 * roots and the surviving roots into one flat object list, where the path tells the place in the
 * tree. writeDump() builds that text in full before it opens the file.
 */
#include "platform/app/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/core/json_writer.h"
#include "platform/core/world.h"
#include "platform/data/field_json.h"
#include "platform/store/store.h"

namespace convoy::app {

namespace {

void appendObject(std::string& out, GameObject& o) {
    out += "{\"path\":";
    json::appendString(out, objectPath(o));
    out += ",\"name\":";
    json::appendString(out, o.name());
    out += ",\"tag\":";
    json::appendString(out, o.tag());
    out += ",\"active\":";
    out += o.activeSelf() ? "true" : "false";
    out += ",\"activeInHierarchy\":";
    out += o.activeInHierarchy() ? "true" : "false";
    out += ",\"position\":";
    json::appendVec3(out, o.transform().position());
    out += ",\"euler\":";
    json::appendVec3(out, o.transform().eulerAngles());
    out += ",\"components\":{";
    std::vector<std::string> seen;
    bool first = true;
    for (const auto& c : o.components()) {
        const std::string& type = c->typeInfo().name;
        // JSON keys should be unique within an object, so repeats of a type are numbered from the
        // second on: types A, B, A become the keys A, B and A#2.
        int count = 1;
        for (const auto& s : seen) count += s == type;
        seen.push_back(type);
        if (!first) out.push_back(',');
        first = false;
        json::appendString(out, count == 1 ? type : type + "#" + std::to_string(count));
        out.push_back(':');
        appendComponentJson(out, *c);
    }
    out += "}}";
}

// Parents come before their children. The caller's flag is passed down by reference through the
// whole recursion, so one comma rule serves every depth and both root lists.
void appendTree(std::string& out, GameObject& o, bool& first) {
    out += first ? "\n" : ",\n";
    first = false;
    appendObject(out, o);
    for (GameObject* child : o.transform().children()) appendTree(out, *child, first);
}

}  // namespace

std::string dumpJson(const World& world, const Store& store) {
    std::string out;
    out += "{\"scene\":";
    json::appendString(out, world.sceneName());
    out += ",\"time\":";
    json::appendNumber(out, world.timeExact());
    out += ",\"frame\":";
    json::appendNumber(out, int64_t(world.frameCount()));
    out += ",\"store\":{";
    bool first = true;
    for (const auto& [key, value] : store.entries()) {
        if (!first) out.push_back(',');
        first = false;
        json::appendString(out, key);
        out.push_back(':');
        // A value that is not an int32 must be a string: std::get throws for any other
        // alternative.
        if (auto* i = std::get_if<int32_t>(&value)) json::appendNumber(out, int64_t(*i));
        else json::appendString(out, std::get<std::string>(value));
    }
    out += "},\"objects\":[";
    first = true;
    for (GameObject* root : world.sceneRoots()) appendTree(out, *root, first);
    for (GameObject* root : world.survivingRoots()) appendTree(out, *root, first);
    // With no objects the flag is still set, and the list closes on the same line as [].
    out += first ? "]}\n" : "\n]}\n";
    return out;
}

bool writeDump(const std::filesystem::path& file, const World& world, const Store& store, std::string& error) {
    const std::string text = dumpJson(world, store);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        error = "cannot write the dump file " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    errno = 0;
    // The flush brings out errors that buffered writing would hide until the close.
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    // The reason is saved here because fclose may change errno. The file is closed even after a
    // failed write, and a close error is reported only when nothing failed before it.
    int why = ok ? 0 : errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        error = "cannot write the dump file " + file.string() + ": " + (why ? std::strerror(why) : "write error");
        return false;
    }
    return true;
}

}  // namespace convoy::app
