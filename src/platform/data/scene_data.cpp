// Scene and template files: JSON text read into a Tree, then the Tree built into objects.
// Needs nlohmann/json, the type registry (field tables, hooks) and, for building only, the
// world. The reader walks the document checking each key and each field value by its kind,
// with bounds on depth and node count; templates are read deepest first from an explicit
// stack. The builder makes the objects in node order, then writes the field values. The
// Tree (nodes, components, field values, template names) owns everything read.
//
// Index (search for "--- NAME"):
//   (top)        JSON pointers, short shown values, line and column of a byte
//   Reader       the checked walk of a document into a Tree (keys, field kinds, bounds)
//   templates    reading templates deepest first, cycles, placed-template lookup
//   reading      the public entry points that read text into trees
//   building     the Builder: objects in node order, then their field values
#include "platform/data/scene_data.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/core/object.h"
#include "platform/core/text.h"
#include "platform/core/world.h"

namespace convoy::data {

using nlohmann::json;

namespace {

// Bounds that keep hostile files from exhausting the stack or memory.
constexpr int kMaxDepth = 200;
// Counts the nodes of one whole Tree, copies taken from placed templates included: object() checks
// it before adding a node, instance() before copying a template in.
constexpr size_t kMaxNodes = 500000;

// Names from a file may hold control characters and be any length; a message stays one
// short line.
std::string printable(std::string_view s) { return excerpt(s, 64); }

// Escapes a key for use in a JSON pointer, one character at a time so that a "~" just written is
// not escaped again: "a/b~c" becomes "a~1b~0c". The result is also shortened for display, so such
// a pointer is for reading in a message, not for looking the value up again.
std::string escapePointer(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out.push_back(c);
    }
    return printable(out);
}

// Both helpers extend a pointer by one step, and the empty pointer is the document itself: key("",
// "name") gives "/name", and index("/objects", 2) gives "/objects/2".
std::string key(const std::string& ptr, std::string_view k) { return ptr + "/" + escapePointer(k); }
std::string index(const std::string& ptr, size_t i) { return ptr + "/" + std::to_string(i); }

// Writes `j` until `out` holds `limit` bytes. Each level of nesting adds a byte, so this also
// bounds how deep it goes into a hostile value; true when the whole value fitted.
bool appendShort(std::string& out, const json& j, size_t limit) {
    // Tested before each nested value is written, so a large array or object is abandoned soon
    // after the limit instead of being written out whole.
    if (out.size() >= limit) return false;
    if (j.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const json& e : j) {
            if (!first) out.push_back(',');
            first = false;
            if (!appendShort(out, e, limit)) return false;
        }
        out.push_back(']');
    } else if (j.is_object()) {
        out.push_back('{');
        bool first = true;
        for (auto& [k, e] : j.items()) {
            if (!first) out.push_back(',');
            first = false;
            // The key is dumped as a JSON string to get its quotes and escapes. The replace
            // handler swaps bytes that are not valid UTF-8 for a substitute character, where the
            // default one would throw in the middle of reporting an error.
            out += json(k).dump(-1, ' ', false, json::error_handler_t::replace);
            out.push_back(':');
            if (!appendShort(out, e, limit)) return false;
        }
        out.push_back('}');
    } else {
        out += j.dump(-1, ' ', false, json::error_handler_t::replace);  // a plain value: no nesting
    }
    // A plain value is dumped whole before its length is known, so the text can end up longer than
    // the limit. That counts as not fitting, and shown() does the cutting.
    return out.size() <= limit;
}

// A value as it appears in messages, at most 48 bytes before excerpt(). appendShort gives up only
// at 48 bytes or more, so the cut always finds its 45 bytes and the dots bring the text back to
// 48.
std::string shown(const json& j) {
    std::string s;
    if (!appendShort(s, j, 48) || s.size() > 48) s = s.substr(0, 45) + "...";
    return excerpt(s, 60);
}

std::string inQuotes(std::string_view s) { return "\"" + printable(s) + "\""; }

// Line and column (both from 1) of a byte offset.
std::pair<size_t, size_t> lineColumn(std::string_view text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

// Node indexes in a value count from the start of the tree it was read into, so a copy placed
// further along needs them moved: node 2, copied behind 10 existing nodes, becomes 12. A negative
// index means no target and stays as it is; list items are moved one by one.
void shiftNodes(Value& v, int offset) {
    if (v.node >= 0) v.node += offset;
    for (Value& item : v.items) shiftNodes(item, offset);
}

// --- Reader -------------------------------------------------------------------------------------

class Reader {
public:
    Reader(const std::string& file, TemplateSet& templates, Tree& out, std::vector<std::string>& errors)
        : file_(file), templates_(templates), out_(out), errors_(errors) {}

    // On false exactly one line has been added to the errors and `doc` is unchanged, because the
    // parser throws before the assignment takes place.
    bool parseText(std::string_view text, json& doc) {
        try {
            doc = json::parse(text.begin(), text.end());
            return true;
        } catch (const json::parse_error& e) {
            // The library counts bytes from 1 and lineColumn from 0, so byte 5 is offset 4. A byte
            // of 0 is kept at 0, as subtracting would wrap round to a huge unsigned offset.
            auto [line, col] = lineColumn(text, e.byte == 0 ? 0 : e.byte - 1);
            std::string what = e.what();
            std::string detail = what;
            // The library's message opens with its own tag and position, which the line built
            // below already gives. The text after the ": " that follows "column " is kept, failing
            // that the text after "] ", and failing both the whole message.
            if (auto p = what.find("column "); p != std::string::npos) {
                if (auto q = what.find(": ", p); q != std::string::npos) detail = what.substr(q + 2);
            } else if (auto q = what.find("] "); q != std::string::npos) {
                detail = what.substr(q + 2);
            }
            errors_.push_back(file_ + ": line " + std::to_string(line) + ", column " + std::to_string(col) +
                              ": malformed JSON: " + excerpt(detail, 160));
            return false;
        } catch (const json::out_of_range& e) {
            // A number past what a double holds ("1e400"); the library gives no position, so
            // find the number in the text.
            std::string what = e.what();
            std::string detail = what.substr(what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2);
            std::string where = file_ + ": ";
            // The number is quoted in the library's message, so it is taken from between the first
            // and the last quote and searched for in the text. When there is no such token, or it
            // is not found, the line goes out without a position.
            if (auto a = what.find('\''), b = what.rfind('\''); a != std::string::npos && b > a + 1) {
                const std::string token = what.substr(a + 1, b - a - 1);
                if (auto at = text.find(token); at != std::string_view::npos) {
                    auto [line, col] = lineColumn(text, at);
                    where += "line " + std::to_string(line) + ", column " + std::to_string(col) + ": ";
                }
            }
            errors_.push_back(where + "malformed JSON: " + excerpt(detail, 160));
            return false;
        }
    }

    void scene(const json& doc, std::string_view sceneName) {
        if (!doc.is_object()) {
            error("", "a scene file holds an object, got " + shown(doc));
            return;
        }
        for (auto& [k, v] : doc.items()) {
            if (k == "name") {
                if (!v.is_string()) error("/name", "expected string, got " + shown(v));
                else if (v.get<std::string>() != sceneName)
                    error("/name", "the file of scene " + inQuotes(sceneName) + " holds scene " +
                                       inQuotes(v.get<std::string>()));
            } else if (k != "objects") {
                error(key("", k), "unknown key " + inQuotes(k));
            }
        }
        auto it = doc.find("objects");
        if (it == doc.end()) {
            error("", "a scene needs \"objects\"");
            return;
        }
        if (!it->is_array()) {
            error("/objects", "expected list, got " + shown(*it));
            return;
        }
        for (size_t i = 0; i < it->size(); ++i) object((*it)[i], index("/objects", i), -1, 0);
        resolve();
    }

    void templateRoot(const json& doc, std::string_view name) {
        if (!doc.is_object()) {
            error("", "a template file holds an object, got " + shown(doc));
            return;
        }
        if (auto n = doc.find("name"); n != doc.end() && n->is_string() && n->get<std::string>() != name) {
            error("/name",
                  "the file of template " + inQuotes(name) + " holds template " + inQuotes(n->get<std::string>()));
            return;
        }
        object(doc, "", -1, 0, std::string(name));
        resolve();
    }

private:
    // The empty pointer is shown as "/", so a problem with the document as a whole still names a
    // place.
    std::string where(const std::string& ptr) const { return file_ + ": " + (ptr.empty() ? "/" : ptr); }
    void error(const std::string& ptr, const std::string& reason) { errors_.push_back(where(ptr) + ": " + reason); }

    // One object (or template instance) and its children; the new node's index, or -1.
    int object(const json& j, const std::string& ptr, int parent, int depth, std::string defaultName = "GameObject") {
        if (!j.is_object()) {
            error(ptr, "expected object, got " + shown(j));
            return -1;
        }
        if (depth > kMaxDepth) {
            error(ptr, "objects nested too deeply");
            return -1;
        }
        if (out_.nodes.size() >= kMaxNodes) {
            error(ptr, "too many objects");
            return -1;
        }
        int n = -1;
        auto tmpl = j.find("template");
        if (tmpl != j.end()) {
            n = instance(j, *tmpl, ptr, parent, depth);
            if (n < 0) return -1;
        } else {
            out_.height = std::max(out_.height, depth + 1);
            n = static_cast<int>(out_.nodes.size());
            out_.nodes.emplace_back();
            out_.nodes[size_t(n)].name = std::move(defaultName);
            out_.nodes[size_t(n)].where = where(ptr);
            attach(n, parent);
        }
        for (auto& [k, v] : j.items()) {
            const std::string p = key(ptr, k);
            if (k == "id") {
                if (!v.is_string()) {
                    error(p, "expected string, got " + shown(v));
                    continue;
                }
                auto [it, fresh] = ids_.emplace(v.get<std::string>(), std::make_pair(n, ptr));
                if (!fresh)
                    error(p, "duplicate id " + inQuotes(it->first) + " (first at " +
                                 (it->second.second.empty() ? "/" : it->second.second) + ")");
            } else if (k == "name" || k == "tag" || k == "layer" || k == "active" || k == "transform") {
                property(n, k, v, p);
            } else if (k == "components") {
                components(n, v, p);
            } else if (k == "children") {
                if (!v.is_array()) {
                    error(p, "expected list, got " + shown(v));
                    continue;
                }
                for (size_t i = 0; i < v.size(); ++i) object(v[i], index(p, i), n, depth + 1);
            } else if (k == "template") {
                // handled above
            } else if (k == "overrides") {
                if (tmpl == j.end()) error(p, "\"overrides\" belongs to a template instance");
            } else {
                error(p, "unknown key " + inQuotes(k));
            }
        }
        if (tmpl != j.end()) {
            if (auto ov = j.find("overrides"); ov != j.end())
                overrides(n, *ov, key(ptr, "overrides"), tmpl->get<std::string>());
        }
        return n;
    }

    // Keeps the two directions of the link in step: a node's `parent` and its place in the
    // parent's `children`. A node without a parent is listed in `roots` instead.
    void attach(int n, int parent) {
        out_.nodes[size_t(n)].parent = parent;
        if (parent >= 0) out_.nodes[size_t(parent)].children.push_back(n);
        else out_.roots.push_back(n);
    }

    // Appends a copy of the template's tree to this one and returns the index of the copied root,
    // or -1 with nothing appended. The copy is the instance's own, so overrides change it without
    // touching the tree kept in the template set.
    int instance(const json& j, const json& tmpl, const std::string& ptr, int parent, int depth) {
        const std::string p = key(ptr, "template");
        if (!tmpl.is_string()) {
            error(p, "expected template name, got " + shown(tmpl));
            return -1;
        }
        // While a template is being built, get() has already dealt with everything that template
        // places, so this call returns a stored tree, a stored failure or a cycle message and does
        // not start another read.
        auto tree = templates_.get(tmpl.get<std::string>(), errors_, where(p));
        if (!tree) {
            // Its reasons were given where it was first read.
            failed_ = true;
            return -1;
        }
        // Templates placed inside templates nest their objects too; the whole stays as shallow
        // as one file may be.
        if (depth + tree->height > kMaxDepth + 1) {
            error(ptr, "objects nested too deeply (template " + inQuotes(tmpl.get<std::string>()) + " holds " +
                           std::to_string(tree->height) + " levels)");
            return -1;
        }
        out_.height = std::max(out_.height, depth + tree->height);
        if (out_.nodes.size() + tree->nodes.size() > kMaxNodes) {
            error(ptr, "too many objects");
            return -1;
        }
        // Copied nodes keep their order and are appended as a block, so adding `base` corrects
        // every index among them: behind 10 existing nodes, the template's node 0 becomes 10 and a
        // child whose parent was 0 gets parent 10. The root's -1 is left for attach() to fill in.
        const int base = static_cast<int>(out_.nodes.size());
        for (const Node& src : tree->nodes) {
            Node copy = src;
            if (copy.parent >= 0) copy.parent += base;
            for (int& c : copy.children) c += base;
            for (ComponentData& cd : copy.components)
                for (FieldValue& fv : cd.fields) shiftNodes(fv.value, base);
            out_.nodes.push_back(std::move(copy));
        }
        // Templates named in fields of the copied nodes are needed by this tree too, so
        // collectReferenced can find them without going back to the placed template.
        out_.templateRefs.insert(out_.templateRefs.end(), tree->templateRefs.begin(), tree->templateRefs.end());
        // A template is stored only when it has exactly one root, so front() exists and is the
        // whole of it.
        const int root = base + tree->roots.front();
        attach(root, parent);
        (void)j;
        return root;
    }

    // Sets one plain property of a node, for an object's own keys as well as for overrides. A
    // value of the wrong type is reported and the earlier value stays.
    void property(int n, const std::string& k, const json& v, const std::string& p) {
        Node& nd = out_.nodes[size_t(n)];
        if (k == "name" || k == "tag") {
            if (!v.is_string()) return error(p, "expected string, got " + shown(v));
            (k == "name" ? nd.name : nd.tag) = v.get<std::string>();
        } else if (k == "layer") {
            // A layer name stays text here, because only the world can turn it into a number, and
            // the builder asks it then. While a name is set the builder ignores the number.
            if (v.is_string()) {
                nd.layerName = v.get<std::string>();
            } else if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() < 32 &&
                       !(v.is_number_unsigned() && v.get<uint64_t>() >= 32)) {
                nd.layer = static_cast<int>(v.get<int64_t>());
                // Without this a name inherited from the template would win over the number given
                // here, since the builder looks at the name first.
                nd.layerName.clear();
            } else {
                error(p, "expected layer name or number 0..31, got " + shown(v));
            }
        } else if (k == "active") {
            if (!v.is_boolean()) return error(p, "expected boolean, got " + shown(v));
            nd.active = v.get<bool>();
        } else if (k == "transform") {
            transform(n, v, p);
        }
    }

    // The two failures are kept apart because they need different messages: one says what was
    // expected, the other that a number does not fit.
    enum class Floats { Ok, WrongShape, OutOfRange };
    // A float outside float range would load as infinity: the ground at infinity, NaN poses.
    static Floats floats(const json& v, size_t minN, size_t maxN, float* out) {
        // The shape of the whole array is checked before anything is written, so WrongShape leaves
        // `out` as it was. Elements beyond the array's length are not touched either, which lets
        // callers put defaults in `out` beforehand.
        if (!v.is_array() || v.size() < minN || v.size() > maxN) return Floats::WrongShape;
        for (size_t i = 0; i < v.size(); ++i)
            if (!v[i].is_number()) return Floats::WrongShape;
        for (size_t i = 0; i < v.size(); ++i) {
            const double d = v[i].get<double>();
            // Written as "not within" rather than "greater than" so that NaN, for which every
            // comparison is false, would be refused as well.
            if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return Floats::OutOfRange;
            out[i] = static_cast<float>(d);
        }
        return Floats::Ok;
    }
    // Returns false in every case so that a value reader can report and fail in one statement.
    // `expected` is used only for a wrong shape, which is why callers that have handled that case
    // pass an empty text.
    bool vectorError(const std::string& p, Floats result, const std::string& expected, const json& v) {
        if (result == Floats::OutOfRange) error(p, "number out of range (32-bit float): " + shown(v));
        else error(p, expected + ", got " + shown(v));
        return false;
    }

    // Only the keys present are written, so an override that gives just "position" keeps the
    // rotation and scale that came with the template.
    void transform(int n, const json& v, const std::string& p) {
        if (!v.is_object()) return error(p, "expected transform object, got " + shown(v));
        if (v.contains("euler") && v.contains("rotation")) error(p, "give \"euler\" or \"rotation\", not both");
        for (auto& [k, x] : v.items()) {
            const std::string kp = key(p, k);
            float f[4] = {0, 0, 0, 1};
            Node& nd = out_.nodes[size_t(n)];
            if (k == "position" || k == "scale" || k == "euler") {
                if (const Floats r = floats(x, 3, 3, f); r != Floats::Ok) {
                    vectorError(kp, r, "expected 3-vector", x);
                    continue;
                }
                // A node stores its rotation only as a quaternion, so euler angles are converted
                // as they are read.
                if (k == "position") nd.position = {f[0], f[1], f[2]};
                else if (k == "scale") nd.scale = {f[0], f[1], f[2]};
                else nd.rotation = Quat::fromEuler({f[0], f[1], f[2]});
            } else if (k == "rotation") {
                if (const Floats r = floats(x, 4, 4, f); r != Floats::Ok) {
                    vectorError(kp, r, "expected quaternion [x,y,z,w]", x);
                    continue;
                }
                nd.rotation = Quat{f[0], f[1], f[2], f[3]};
            } else {
                error(kp, "unknown key " + inQuotes(k));
            }
        }
    }

    // Adds to the components the node already has: on a template instance the ones listed here
    // come after the template's own, which are changed through "overrides" instead. An entry
    // without a usable type is skipped and the rest are read.
    void components(int n, const json& v, const std::string& p) {
        if (!v.is_array()) return error(p, "expected list, got " + shown(v));
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string cp = index(p, i);
            const json& c = v[i];
            if (!c.is_object()) {
                error(cp, "expected component object, got " + shown(c));
                continue;
            }
            auto t = c.find("type");
            if (t == c.end() || !t->is_string()) {
                error(key(cp, "type"), "a component needs a \"type\" name");
                continue;
            }
            const TypeInfo* type = TypeRegistry::instance().find(t->get<std::string>());
            if (!type) {
                error(key(cp, "type"), "unknown component type " + inQuotes(t->get<std::string>()));
                continue;
            }
            // The builder calls create() without testing it, so a type that is registered without
            // a way to make it has to be stopped here.
            if (!type->create) {
                error(key(cp, "type"), "component type " + inQuotes(type->name) + " cannot be made");
                continue;
            }
            // Filled on its own and moved into the node once its fields are read. A bad field or
            // an unknown key does not hold the component back, but its error makes the read fail.
            ComponentData cd;
            cd.type = type;
            cd.where = where(cp);
            for (auto& [k, x] : c.items()) {
                if (k == "type") continue;
                if (k == "fields") fields(cd, x, key(cp, k));
                else error(key(cp, k), "unknown key " + inQuotes(k));
            }
            out_.nodes[size_t(n)].components.push_back(std::move(cd));
        }
    }

    // Reads values into a component that may already hold some: overrides() passes in one copied
    // from a template. The table entry found by name is kept as a pointer, and that pointer is
    // what identifies the field from here on.
    void fields(ComponentData& cd, const json& v, const std::string& p) {
        if (!v.is_object()) return error(p, "expected object of fields, got " + shown(v));
        for (auto& [k, x] : v.items()) {
            const std::string fp = key(p, k);
            const FieldInfo* f = cd.type->field(k);
            if (!f) {
                error(fp, "unknown field " + inQuotes(k) + " of " + cd.type->name);
                continue;
            }
            FieldValue fv;
            fv.field = f;
            bool ok = true;
            if (f->kind == FieldKind::List) {
                // For a list the value's kind is that of its elements and isList marks the list
                // itself; the builder relies on both to write the items.
                fv.value.isList = true;
                fv.value.kind = f->elementKind;
                fv.value.where = where(fp);
                if (!x.is_array()) {
                    error(fp, "expected list, got " + shown(x));
                    continue;
                }
                // Sized once, so that each item is read into its own place. In the loop value()
                // stands before `ok`, so the items after a bad one are still checked and reported.
                fv.value.items.resize(x.size());
                for (size_t i = 0; i < x.size(); ++i)
                    ok = value(x[i], *f, f->elementKind, index(fp, i), fv.value.items[i]) && ok;
            } else {
                ok = value(x, *f, f->kind, fp, fv.value);
            }
            if (!ok) continue;
            bool replaced = false;
            // A field is held at most once per component, and a later value takes the place of the
            // earlier. If the template sets a field to 3 and an override gives 5, one entry with 5
            // remains. A list is replaced as a whole, not merged.
            for (FieldValue& existing : cd.fields) {
                if (existing.field == f) {
                    existing = fv;
                    replaced = true;
                }
            }
            if (!replaced) cd.fields.push_back(std::move(fv));
        }
    }

    // Like vectorError it returns false in every case, so a caller can report and fail in one
    // step.
    bool kindError(const std::string& p, FieldKind kind, const json& v) {
        error(p, "expected " + std::string(fieldKindName(kind)) + ", got " + shown(v));
        return false;
    }

    // One field value checked against its kind; each kind with more than a line of checks
    // has its own step below.
    bool value(const json& v, const FieldInfo& f, FieldKind kind, const std::string& p, Value& out) {
        // Kind and place are set before any check, so they are there for a null reference too; the
        // builder picks the C++ type to write by the kind and names the place in its own errors.
        out.kind = kind;
        out.where = where(p);
        switch (kind) {
            case FieldKind::Bool:
                if (!v.is_boolean()) return kindError(p, kind, v);
                out.b = v.get<bool>();
                return true;
            case FieldKind::Int: return intValue(v, p, out);
            case FieldKind::Float: return floatValue(v, p, out);
            case FieldKind::String:
                if (!v.is_string()) return kindError(p, kind, v);
                out.s = v.get<std::string>();
                return true;
            case FieldKind::Vec2:
            case FieldKind::Vec3:
            case FieldKind::Color: return vectorValue(v, kind, p, out);
            case FieldKind::Quat: return quatValue(v, p, out);
            case FieldKind::Enum: return enumValue(v, f, p, out);
            case FieldKind::Object:
            case FieldKind::Component: return refValue(v, kind, p, out);
            case FieldKind::Template: return templateValue(v, p, out);
            case FieldKind::Binding: return bindingValue(v, p, out);
            // Reached only for a list whose elements are lists, since fields() handles the outer
            // list itself.
            case FieldKind::List: return kindError(p, kind, v);
        }
        return false;
    }

    // Accepts any JSON number with a whole value that fits 32 bits, in whichever of the library's
    // three forms it arrives: 3 and 3.0 both give 3, 3.5 is reported as the wrong kind, and 1e10
    // is whole but out of range.
    bool intValue(const json& v, const std::string& p, Value& out) {
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            // Compared as unsigned, because a number above the signed 64-bit range would change
            // its value if it were first read as int64_t.
            if (u > uint64_t(std::numeric_limits<int32_t>::max())) {
                error(p, "integer out of range (32-bit): " + shown(v));
                return false;
            }
            out.i = static_cast<int32_t>(u);
            return true;
        }
        if (v.is_number_integer()) {
            const int64_t x = v.get<int64_t>();
            if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) {
                error(p, "integer out of range (32-bit): " + shown(v));
                return false;
            }
            out.i = static_cast<int32_t>(x);
            return true;
        }
        if (v.is_number_float()) {
            const double d = v.get<double>();
            if (std::floor(d) != d) return kindError(p, FieldKind::Int, v);
            // The range has to be checked before the cast: converting a double that does not fit
            // into int32_t is undefined behaviour.
            if (d < double(std::numeric_limits<int32_t>::min()) || d > double(std::numeric_limits<int32_t>::max())) {
                error(p, "integer out of range (32-bit): " + shown(v));
                return false;
            }
            out.i = static_cast<int32_t>(d);
            return true;
        }
        return kindError(p, FieldKind::Int, v);
    }

    bool floatValue(const json& v, const std::string& p, Value& out) {
        if (!v.is_number()) return kindError(p, FieldKind::Float, v);
        const double d = v.get<double>();
        // The limit is that of float, not double: 1e39 is a good double but would not survive the
        // narrowing below, so it is refused.
        if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) {
            error(p, "number out of range (32-bit float): " + shown(v));
            return false;
        }
        out.f[0] = static_cast<float>(d);
        return true;
    }

    bool vectorValue(const json& v, FieldKind kind, const std::string& p, Value& out) {
        // The lengths allowed are exactly 2 for Vec2, exactly 3 for Vec3, and 3 or 4 for a color.
        const size_t n = kind == FieldKind::Vec2 ? 2 : 3, most = kind == FieldKind::Color ? 4 : n;
        // Set before reading because floats() leaves a missing fourth element alone: the color
        // [1,0,0] keeps alpha 1 and is opaque.
        out.f[3] = kind == FieldKind::Color ? 1.0f : 0.0f;
        const Floats r = floats(v, n, most, out.f);
        if (r == Floats::WrongShape) return kindError(p, kind, v);
        if (r == Floats::OutOfRange) return vectorError(p, r, "", v);
        return true;
    }

    // Three numbers are euler angles, the form appendFieldJson writes; four are the quaternion as
    // x, y, z, w. Either way the value ends up holding a quaternion, so the builder has one case
    // to write.
    bool quatValue(const json& v, const std::string& p, Value& out) {
        float q[4] = {0, 0, 0, 1};
        const Floats read = floats(v, 3, 4, q);
        if (read == Floats::WrongShape) return kindError(p, FieldKind::Quat, v);
        if (read == Floats::OutOfRange) return vectorError(p, read, "", v);
        Quat r = v.size() == 3 ? Quat::fromEuler({q[0], q[1], q[2]}) : Quat{q[0], q[1], q[2], q[3]};
        out.f[0] = r.x;
        out.f[1] = r.y;
        out.f[2] = r.z;
        out.f[3] = r.w;
        return true;
    }

    // Only names are accepted, and what is stored is the position in enumNames. The builder writes
    // that position into the field as its number, so the table's order must match the numbers the
    // field uses.
    bool enumValue(const json& v, const FieldInfo& f, const std::string& p, Value& out) {
        if (!v.is_string()) return kindError(p, FieldKind::Enum, v);
        const std::string name = v.get<std::string>();
        for (size_t i = 0; i < f.enumNames.size(); ++i) {
            if (f.enumNames[i] == name) {
                out.i = static_cast<int32_t>(i);
                return true;
            }
        }
        std::string options;
        for (const auto& e : f.enumNames) options += (options.empty() ? "" : ", ") + e;
        error(p, "unknown name " + inQuotes(name) + " (one of: " + options + ")");
        return false;
    }

    // {"ref": id} for an object; a component reference may name the type: {"ref": id, "component": T}.
    bool refValue(const json& v, FieldKind kind, const std::string& p, Value& out) {
        // Null is a valid way to leave a reference empty: refId stays empty and resolveValue
        // passes over it.
        if (v.is_null()) return true;
        if (!v.is_object() || !v.contains("ref")) return kindError(p, kind, v);
        for (auto& [k, x] : v.items()) {
            // "component" is known but out of place in an object reference, so it gets a message
            // of its own instead of being called an unknown key.
            if (k != "ref" && !(k == "component" && kind == FieldKind::Component)) {
                if (k == "component") error(p, "expected object reference, got component reference " + shown(v));
                else error(key(p, k), "unknown key " + inQuotes(k) + " in a reference");
                return false;
            }
        }
        const json& id = v["ref"];
        if (!id.is_string()) {
            error(key(p, "ref"), "expected id string, got " + shown(id));
            return false;
        }
        // Only the id is noted for now; the object it names may not have been read yet, so
        // resolveValue looks it up at the end.
        out.refId = id.get<std::string>();
        if (kind != FieldKind::Component) return true;
        auto c = v.find("component");
        if (c == v.end()) return true;
        if (!c->is_string()) {
            error(key(p, "component"), "expected component type name, got " + shown(*c));
            return false;
        }
        out.s = c->get<std::string>();
        // This checks only that such a type is registered. Whether the target object carries it
        // can be told once all objects are read, in resolveValue.
        if (!TypeRegistry::instance().find(out.s)) {
            error(key(p, "component"), "unknown component type " + inQuotes(out.s));
            return false;
        }
        return true;
    }

    // The template is only named here, not read. Templates may therefore name each other, or
    // themselves, in fields without forming a cycle; a cycle arises only from placing them as
    // objects.
    bool templateValue(const json& v, const std::string& p, Value& out) {
        if (v.is_null()) return true;
        if (!v.is_object() || v.size() != 1 || !v.contains("template")) return kindError(p, FieldKind::Template, v);
        const json& n = v["template"];
        if (!n.is_string()) {
            error(key(p, "template"), "expected template name, got " + shown(n));
            return false;
        }
        out.s = n.get<std::string>();
        // Noted together with its place for collectReferenced, which reads these templates later
        // and reports a missing one at this field.
        out_.templateRefs.emplace_back(out.s, where(p));
        return true;
    }

    // {"call": "Type.Method", "arg": ...}: the type and its hook must exist, and the argument
    // (none when missing or null) be of the kind the hook takes.
    bool bindingValue(const json& v, const std::string& p, Value& out) {
        if (v.is_null()) return true;
        if (!v.is_object() || !v.contains("call")) return kindError(p, FieldKind::Binding, v);
        for (auto& [k, x] : v.items()) {
            if (k != "call" && k != "arg") {
                error(key(p, k), "unknown key " + inQuotes(k) + " in a control binding");
                return false;
            }
        }
        const json& call = v["call"];
        const std::string cp = key(p, "call");
        if (!call.is_string()) {
            error(cp, "expected \"Type.Method\", got " + shown(call));
            return false;
        }
        const std::string text = call.get<std::string>();
        const auto dot = text.rfind('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
            error(cp, "expected \"Type.Method\", got " + shown(call));
            return false;
        }
        out.s = text.substr(0, dot);
        out.method = text.substr(dot + 1);
        const TypeInfo* type = TypeRegistry::instance().find(out.s);
        if (!type) {
            error(cp, "unknown component type " + inQuotes(out.s));
            return false;
        }
        const MethodInfo* m = type->method(out.method);
        if (!m) {
            error(cp, out.s + " has no hook " + inQuotes(out.method));
            return false;
        }
        auto a = v.find("arg");
        const bool given = a != v.end() && !a->is_null();
        const std::string ap = given ? key(p, "arg") : p;
        if (given && !bindingArg(*a, ap, out)) return false;
        if (const std::string why = hookArgMismatch(*m, out.arg, given ? shown(*a) : std::string()); !why.empty()) {
            error(ap, text + " " + why);
            return false;
        }
        return true;
    }

    bool bindingArg(const json& a, const std::string& ap, Value& out) {
        if (a.is_boolean()) out.arg = a.get<bool>();
        else if (a.is_string()) out.arg = a.get<std::string>();
        else if (a.is_number()) out.arg = numberArg(a.get<double>());
        else {
            error(ap, "expected a boolean, number or string argument, got " + shown(a));
            return false;
        }
        return true;
    }

    void overrides(int root, const json& v, const std::string& p, const std::string& templateName) {
        if (!v.is_array()) return error(p, "expected list of overrides, got " + shown(v));
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string op = index(p, i);
            const json& o = v[i];
            if (!o.is_object()) {
                error(op, "expected override object, got " + shown(o));
                continue;
            }
            int target = root;
            if (auto path = o.find("path"); path != o.end()) {
                if (!path->is_string()) {
                    error(key(op, "path"), "expected child path, got " + shown(*path));
                    continue;
                }
                target = findPath(root, path->get<std::string>());
                if (target < 0) {
                    error(key(op, "path"),
                          "no object " + inQuotes(path->get<std::string>()) + " in template " + inQuotes(templateName));
                    continue;
                }
            }
            int comp = -1;
            if (auto c = o.find("component"); c != o.end()) {
                if (!c->is_string()) {
                    error(key(op, "component"), "expected component type name, got " + shown(*c));
                    continue;
                }
                auto& comps = out_.nodes[size_t(target)].components;
                for (size_t k = 0; k < comps.size(); ++k) {
                    if (comps[k].type->name == c->get<std::string>()) {
                        comp = static_cast<int>(k);
                        break;
                    }
                }
                if (comp < 0) {
                    error(key(op, "component"), "no " + printable(c->get<std::string>()) +
                                                    " component there in template " + inQuotes(templateName));
                    continue;
                }
            }
            for (auto& [k, x] : o.items()) {
                const std::string kp = key(op, k);
                if (k == "path" || k == "component") continue;
                if (k == "name" || k == "tag" || k == "layer" || k == "active" || k == "transform") {
                    property(target, k, x, kp);
                } else if (k == "fields") {
                    if (comp < 0) error(kp, "\"fields\" needs a \"component\"");
                    else fields(out_.nodes[size_t(target)].components[size_t(comp)], x, kp);
                } else {
                    error(kp, "unknown key " + inQuotes(k));
                }
            }
        }
    }

    // Follows names down from `root`, whose own name is not part of the path: "Body/Wheel" is the
    // child Wheel of the child Body. Empty parts are skipped, so "" is the root and "Body//Wheel"
    // means the same as "Body/Wheel". Of siblings with one name the first wins. Names are compared
    // as they stand now, after any renaming by an earlier override.
    int findPath(int root, std::string_view path) {
        int n = root;
        while (!path.empty()) {
            const auto slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            if (part.empty()) continue;
            int next = -1;
            for (int c : out_.nodes[size_t(n)].children) {
                if (out_.nodes[size_t(c)].name == part) {
                    next = c;
                    break;
                }
            }
            if (next < 0) return -1;
            n = next;
        }
        return n;
    }

    // Goes over the copied template nodes as well, but their references were resolved when the
    // template was read and hold no id any more, so only this file's own references are looked up.
    void resolve() {
        for (Node& nd : out_.nodes)
            for (ComponentData& cd : nd.components)
                for (FieldValue& fv : cd.fields) resolveValue(fv.value);
    }

    void resolveValue(Value& v) {
        for (Value& item : v.items) resolveValue(item);
        if (v.refId.empty()) return;
        auto it = ids_.find(v.refId);
        if (it == ids_.end()) {
            errors_.push_back(v.where + ": reference to missing id " + inQuotes(v.refId));
            return;
        }
        v.node = it->second.first;
        if (v.kind == FieldKind::Component && !v.s.empty()) {
            bool found = false;
            for (const ComponentData& cd : out_.nodes[size_t(v.node)].components) found = found || cd.type->name == v.s;
            if (!found)
                errors_.push_back(v.where + ": reference of the wrong kind: object " + inQuotes(v.refId) + " has no " +
                                  printable(v.s) + " component");
        }
        v.refId.clear();
    }

    // This and the three references after it belong to the caller and must outlive the reader.
    const std::string& file_;
    TemplateSet& templates_;
    Tree& out_;
    std::vector<std::string>& errors_;
    // From id to node index and the pointer where it was first given. It holds this file's ids
    // only, so objects inside a placed template cannot be referred to by the ids their own file
    // gave them.
    std::unordered_map<std::string, std::pair<int, std::string>> ids_;
    // Kept apart from the error list because a template that failed in an earlier read adds no new
    // line, and the caller must still learn that this tree is incomplete.
    bool failed_ = false;

public:
    // A template it places could not be read (possibly reported by an earlier read).
    bool failed() const noexcept { return failed_; }
};

// The templates a template file places ("template" on an object), with the JSON pointer of
// each "template" key, found without recursion; objects nested past the depth limit are left
// to the reader to report.
std::vector<std::pair<std::string, std::string>> placedTemplates(const json& doc) {
    // Works on pointers into `doc`, so the document must stay unchanged while this runs; the
    // result holds copies and does not depend on it afterwards.
    std::vector<std::pair<std::string, std::string>> out;
    struct Item {
        const json* j;
        std::string ptr;
        int depth;
    };
    std::vector<Item> work{{&doc, "", 0}};
    while (!work.empty()) {
        Item item = std::move(work.back());
        work.pop_back();
        const json& j = *item.j;
        // Entries that are not objects are passed over without a word, as the reader meets them
        // again and reports them.
        if (!j.is_object() || item.depth > kMaxDepth) continue;
        if (auto t = j.find("template"); t != j.end() && t->is_string())
            out.emplace_back(t->get<std::string>(), key(item.ptr, "template"));
        if (auto c = j.find("children"); c != j.end() && c->is_array()) {
            const std::string cp = key(item.ptr, "children");
            // Pushed last to first, so they come off the stack in file order and the templates are
            // read, and their errors listed, in that order.
            for (size_t i = c->size(); i-- > 0;) work.push_back({&(*c)[i], index(cp, i), item.depth + 1});
        }
    }
    return out;
}

}  // namespace

// --- templates --------------------------------------------------------------------------------

namespace {

// A template read but not yet built: waits for the templates it places.
struct PendingTemplate {
    std::string name, file;
    json doc;
    std::vector<std::pair<std::string, std::string>> placed;  // name, where placed
    size_t next = 0;                                          // the next of `placed` to read
};

// True (and the chain in errors) when `name` is already being read further up.
bool reportCycle(const std::vector<std::string>& inProgress, std::string_view name, const std::string& where,
                 std::vector<std::string>& errors) {
    // The names in progress form a path, each placed by the one before it, so the cycle runs from
    // the first match to the end: with A, B, C in progress and B placed again, the chain reads "B
    // -> C -> B".
    for (size_t i = 0; i < inProgress.size(); ++i) {
        if (inProgress[i] != name) continue;
        std::string chain;
        // Stops adding names at 200 bytes, so a very long cycle still makes one short line.
        for (size_t k = i; k < inProgress.size() && chain.size() < 200; ++k) chain += printable(inProgress[k]) + " -> ";
        errors.push_back(where + ": template cycle: " + excerpt(chain, 240) + printable(name));
        return true;
    }
    return false;
}

// Builds the tree of a template whose placed templates are all read; null when it fails.
std::shared_ptr<Tree> buildPending(const PendingTemplate& t, TemplateSet& templates, std::vector<std::string>& errors) {
    auto tree = std::make_shared<Tree>();
    // Collected apart from the caller's list, so that success is judged by this template's lines
    // alone and not by what earlier ones left there.
    std::vector<std::string> own;
    bool ok = false;
    try {
        Reader reader(t.file, templates, *tree, own);
        reader.templateRoot(t.doc, t.name);
        // All three tests are needed: a placed template that failed earlier leaves no line in
        // `own`, and instance() counts on exactly one root.
        ok = own.empty() && !reader.failed() && tree->roots.size() == 1;
    } catch (const std::exception& e) {
        // Turning an exception into an error line lets get() carry on, take the name off
        // inProgress_ and record the failure.
        own.push_back(t.file + ": /: cannot read: " + e.what());
    }
    errors.insert(errors.end(), own.begin(), own.end());
    return ok ? tree : nullptr;
}

}  // namespace

// Returns the template's tree, reading it and all it places on first use, or null. Successes and
// failures are both remembered, so each template is read once and asking again for a failed one
// gives null without repeating its reasons. A cycle is reported at each place that closes it and
// is not remembered here; the template that placed it fails in its own build.
std::shared_ptr<const Tree> TemplateSet::get(std::string_view name, std::vector<std::string>& errors,
                                             const std::string& where) {
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    if (failed_.find(name) != failed_.end()) return nullptr;
    if (reportCycle(inProgress_, name, where, errors)) return nullptr;
    // A template is read after every template it places, deepest first, from a list of our
    // own rather than by recursion: a chain of templates each placing the next is as long as
    // the files make it, and the call stack is not.
    std::vector<PendingTemplate> stack;
    // Fetches and parses one template and puts it on the stack. If it is unknown or malformed it
    // goes into failed_ instead and nothing is pushed, so whichever template places it later finds
    // the failure there.
    auto begin = [&](std::string_view n, const std::string& at) {
        std::optional<TemplateText> text = fetch_ ? fetch_(n) : std::nullopt;
        if (!text) {
            errors.push_back(at + ": unknown template " + inQuotes(n));
            failed_.emplace(std::string(n), true);
            return;
        }
        PendingTemplate p{std::string(n), text->file, json(), {}, 0};
        // Reader needs a tree to refer to, but parseText writes nothing into it; the real tree is
        // made in buildPending.
        Tree unused;
        Reader reader(p.file, *this, unused, errors);
        if (!reader.parseText(text->text, p.doc)) {
            failed_.emplace(std::string(n), true);
            return;
        }
        p.placed = placedTemplates(p.doc);
        // inProgress_ and the stack grow and shrink together, so inProgress_ shows at any moment
        // the path from the requested template down to the current one.
        inProgress_.push_back(p.name);
        stack.push_back(std::move(p));
    };
    // If this fails the stack stays empty, the loop does not run, and the lookup at the end
    // returns null.
    begin(name, where);
    // Each round either starts one more placed template or builds the top one. If A places B and B
    // places C, they are fetched in the order A, B, C and built in the order C, B, A.
    while (!stack.empty()) {
        PendingTemplate& top = stack.back();
        if (top.next < top.placed.size()) {
            // Copies: starting the next one grows the stack that `top` lives in.
            const std::string n = top.placed[top.next].first, at = top.file + ": " + top.placed[top.next].second;
            // Advanced before begin(), which may reallocate the stack and leave `top` dangling.
            ++top.next;
            const bool known = loaded_.count(n) || failed_.count(n) ||
                               std::find(inProgress_.begin(), inProgress_.end(), n) != inProgress_.end();
            // Cycles and failures are reported by the reader, where the template is placed.
            if (!known) begin(n, at);
            continue;
        }
        std::shared_ptr<Tree> tree = buildPending(top, *this, errors);
        // Taken off only after the build, because a template that places itself is recognised by
        // finding its own name still in progress.
        inProgress_.pop_back();
        if (tree) loaded_.emplace(top.name, std::move(tree));
        else failed_.emplace(top.name, true);
        stack.pop_back();
    }
    if (auto it = loaded_.find(name); it != loaded_.end()) return it->second;
    return nullptr;
}

bool TemplateSet::collectReferenced(const Tree& tree, std::vector<std::string>& names,
                                    std::vector<std::string>& errors) {
    const size_t before = errors.size();
    bool found = true;
    std::vector<std::pair<std::string, std::string>> work(tree.templateRefs.rbegin(), tree.templateRefs.rend());
    while (!work.empty()) {
        auto [name, where] = std::move(work.back());
        work.pop_back();
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        auto t = get(name, errors, where);
        if (!t) {
            found = false;  // perhaps reported by an earlier read of the same set
            continue;
        }
        names.push_back(name);
        for (auto it = t->templateRefs.rbegin(); it != t->templateRefs.rend(); ++it) work.push_back(*it);
    }
    return found && errors.size() == before;
}

// --- reading ------------------------------------------------------------------------------------

bool parseScene(std::string_view text, const std::string& file, std::string_view sceneName, TemplateSet& templates,
                Tree& out, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    try {
        Reader reader(file, templates, out, errors);
        json doc;
        if (reader.parseText(text, doc)) reader.scene(doc, sceneName);
        if (reader.failed() && errors.size() == before)
            errors.push_back(file + ": /: a template it places could not be read");
    } catch (const std::exception& e) {
        errors.push_back(file + ": /: cannot read: " + e.what());
    }
    return errors.size() == before;
}

bool parseTemplate(std::string_view text, const std::string& file, std::string_view templateName,
                   TemplateSet& templates, Tree& out, std::vector<std::string>& errors) {
    const size_t before = errors.size();
    try {
        Reader reader(file, templates, out, errors);
        json doc;
        if (reader.parseText(text, doc)) reader.templateRoot(doc, templateName);
        if (reader.failed() && errors.size() == before)
            errors.push_back(file + ": /: a template it places could not be read");
    } catch (const std::exception& e) {
        errors.push_back(file + ": /: cannot read: " + e.what());
    }
    return errors.size() == before && out.roots.size() == 1;
}

// --- building -------------------------------------------------------------------------------------

namespace {

class Builder {
public:
    Builder(World& world, const Tree& tree, const std::function<GameObject*(std::string_view)>& templateRoot,
            std::string& error)
        : world_(world), tree_(tree), templateRoot_(templateRoot), error_(error) {}

    // Nodes without a parent become children of `parent`, or are written onto `rootTarget` when
    // one is given; that object keeps its own name, as a name is passed only when an object is
    // created.
    bool build(GameObject* parent, GameObject* rootTarget, std::vector<GameObject*>* made) {
        const size_t n = tree_.nodes.size();
        objects_.assign(n, nullptr);
        components_.assign(n, {});
        for (size_t i = 0; i < n; ++i) {
            const Node& nd = tree_.nodes[i];
            GameObject* o;
            // The parent's object exists by now: the reader adds a parent before its children, and
            // copying a template keeps that order.
            if (nd.parent >= 0) o = &world_.create(nd.name, objects_[size_t(nd.parent)]);
            else if (rootTarget) o = rootTarget;
            else o = &world_.create(nd.name, parent);
            objects_[i] = o;
            // Recorded before anything below can fail, so after a false return the caller still
            // has every root that was made.
            if (nd.parent < 0 && made) made->push_back(o);
            o->setTag(nd.tag);
            if (!nd.layerName.empty()) {
                // The earliest point where the name can be checked, since the layer names belong
                // to the world and the reader has none.
                const int layer = world_.layerFromName(nd.layerName);
                if (layer < 0) {
                    error_ = nd.where + "/layer: unknown layer " + inQuotes(nd.layerName);
                    return false;
                }
                o->setLayer(layer);
            } else {
                o->setLayer(nd.layer);
            }
            o->transform().setLocalPosition(nd.position);
            o->transform().setLocalRotation(nd.rotation);
            o->transform().setLocalScale(nd.scale);
            if (!nd.active) o->setActive(false);
            for (const ComponentData& cd : nd.components) {
                Component& c = o->addComponent(cd.type->create(), *cd.type);
                // Kept at the same position as in nd.components, which is how the second pass
                // pairs the values with the live components.
                components_[i].push_back(&c);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const Node& nd = tree_.nodes[i];
            for (size_t k = 0; k < nd.components.size(); ++k) {
                for (const FieldValue& fv : nd.components[k].fields) {
                    void* p = fv.field->address(*components_[i][k]);
                    if (!write(*fv.field, fv.value, p)) return false;
                }
            }
        }
        return true;
    }

private:
    // For a list the items are written one at a time, each by the same step that writes a single
    // value.
    bool write(const FieldInfo& f, const Value& v, void* p) {
        if (v.isList) {
            // The elements have to exist before listElement is asked for their addresses. An empty
            // list in the file empties the field.
            f.listResize(p, v.items.size());
            for (size_t i = 0; i < v.items.size(); ++i)
                if (!writeOne(f, v.items[i], f.listElement(p, i))) return false;
            return true;
        }
        return writeOne(f, v, p);
    }

    // Writes through an untyped pointer, so v.kind must describe exactly what lies at `p`. That
    // holds because the reader takes the kind from the same field entry that gives the address.
    bool writeOne(const FieldInfo& f, const Value& v, void* p) {
        switch (v.kind) {
            case FieldKind::Bool: *static_cast<bool*>(p) = v.b; return true;
            case FieldKind::Int:
            // An enum field is written as an int32_t, the same width appendEnum reads it with.
            case FieldKind::Enum: *static_cast<int32_t*>(p) = v.i; return true;
            case FieldKind::Float: *static_cast<float*>(p) = v.f[0]; return true;
            case FieldKind::String: *static_cast<std::string*>(p) = v.s; return true;
            case FieldKind::Vec2: *static_cast<Vec2*>(p) = Vec2{v.f[0], v.f[1]}; return true;
            case FieldKind::Vec3: *static_cast<Vec3*>(p) = Vec3{v.f[0], v.f[1], v.f[2]}; return true;
            case FieldKind::Quat: *static_cast<Quat*>(p) = Quat{v.f[0], v.f[1], v.f[2], v.f[3]}; return true;
            case FieldKind::Color: *static_cast<Color*>(p) = Color{v.f[0], v.f[1], v.f[2], v.f[3]}; return true;
            case FieldKind::Object:
                *static_cast<Ref<GameObject>*>(p) = v.node >= 0 ? objects_[size_t(v.node)]->ref() : Ref<GameObject>();
                return true;
            case FieldKind::Component: return writeComponentRef(f, v, p);
            case FieldKind::Template: return writeTemplateRef(v, p);
            case FieldKind::Binding: {
                Binding b;
                // An empty type name comes from a null in the file and gives an empty binding,
                // which replaces whatever the component set by default.
                if (!v.s.empty()) {
                    b.type = v.s;
                    b.method = v.method;
                    b.arg = v.arg;
                }
                *static_cast<Binding*>(p) = std::move(b);
                return true;
            }
            case FieldKind::List: break;
        }
        error_ = v.where + ": cannot store this value";
        return false;
    }

    // The first component of the target object that has the named type (if any) and that
    // the field accepts.
    bool writeComponentRef(const FieldInfo& f, const Value& v, void* p) {
        Ref<Component> r;
        if (v.node >= 0) {
            const Component* found = nullptr;
            for (Component* c : components_[size_t(v.node)]) {
                if (!v.s.empty() && c->typeInfo().name != v.s) continue;
                if (f.accepts && !f.accepts(c)) continue;
                found = c;
                break;
            }
            if (!found) {
                const std::string wanted = f.referencedType ? f.referencedType().name : std::string("component");
                error_ = v.where + ": reference of the wrong kind: object " +
                         inQuotes(objects_[size_t(v.node)]->name()) + " has no " +
                         (v.s.empty() ? wanted : printable(v.s) + " that is a " + wanted);
                return false;
            }
            r = found->ref();
        }
        static_assert(sizeof(Ref<Component>) == 2 * sizeof(uint32_t));
        std::memcpy(p, static_cast<const void*>(&r), sizeof r);
        return true;
    }

    bool writeTemplateRef(const Value& v, void* p) {
        TemplateRef t;
        if (!v.s.empty()) {
            // The callback must already have a root object for each template named in the fields;
            // without a callback, any named template is an error.
            GameObject* root = templateRoot_ ? templateRoot_(v.s) : nullptr;
            if (!root) {
                error_ = v.where + ": unknown template " + inQuotes(v.s);
                return false;
            }
            t.root = root->ref();
            // The name is stored beside the root because appendTemplateRef shows it in preference
            // to the root object's name.
            t.name = v.s;
        }
        *static_cast<TemplateRef*>(p) = std::move(t);
        return true;
    }

    World& world_;
    const Tree& tree_;
    // A reference to the caller's function, not a copy, so it has to live until build() returns.
    const std::function<GameObject*(std::string_view)>& templateRoot_;
    std::string& error_;
    // Both tables are indexed by node index, which lets the second pass turn the `node` of a value
    // straight into an object or its components.
    std::vector<GameObject*> objects_;
    std::vector<std::vector<Component*>> components_;
};

}  // namespace

// Builds every root of the tree below `parent` and, if `made` is given, appends the new roots to
// it. On false `error` holds the reason, and `made` the roots created before the failure.
bool buildTree(World& world, const Tree& tree, GameObject* parent,
               const std::function<GameObject*(std::string_view)>& templateRoot, std::string& error,
               std::vector<GameObject*>* made) {
    Builder b(world, tree, templateRoot, error);
    return b.build(parent, nullptr, made);
}

// Builds a template onto an object that already exists instead of creating one for its root; the
// nodes below the root are created as usual.
bool buildTemplateInto(World& world, const Tree& tree, GameObject& root,
                       const std::function<GameObject*(std::string_view)>& templateRoot, std::string& error) {
    // Every node without a parent would be written onto `root`, so a second one would be mixed
    // into the first.
    if (tree.roots.size() != 1) {
        error = "a template has one root object";
        return false;
    }
    Builder b(world, tree, templateRoot, error);
    return b.build(nullptr, &root, nullptr);
}

}  // namespace convoy::data
