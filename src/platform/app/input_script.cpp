#include "platform/app/input_script.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/app/hooks.h"
#include "platform/core/json_writer.h"
#include "platform/core/log.h"
#include "platform/core/reflect.h"
#include "platform/core/trace.h"
#include "platform/core/world.h"

namespace convoy::app {

namespace {

using Json = nlohmann::ordered_json;

// Our own writer, so numbers print exactly as everywhere else in the trace.
void appendJson(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: json::appendNumber(out, v.get<int64_t>()); break;
        case Json::value_t::number_unsigned: {
            const uint64_t u = v.get<uint64_t>();
            if (u <= uint64_t(std::numeric_limits<int64_t>::max())) json::appendNumber(out, int64_t(u));
            else json::appendNumber(out, double(u));
            break;
        }
        case Json::value_t::number_float: json::appendNumber(out, v.get<double>()); break;
        case Json::value_t::string: json::appendString(out, v.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                appendJson(out, e);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [k, e] : v.items()) {
                if (!first) out.push_back(',');
                first = false;
                json::appendString(out, k);
                out.push_back(':');
                appendJson(out, e);
            }
            out.push_back('}');
            break;
        }
        default: out += "null"; break;
    }
}

std::string typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "something else";
    }
}

bool keyFromName(std::string_view name, Key& out) {
    if (name == "A") out = Key::A;
    else if (name == "D") out = Key::D;
    else if (name == "Escape") out = Key::Escape;
    else return false;
    return true;
}

// Parses one non-empty line; false and a reason (without the position) on failure.
bool parseLine(const std::string& text, ScriptLine& line, std::string& reason) {
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        auto at = what.find("column");
        reason = "bad JSON (" + (at == std::string::npos ? what : what.substr(at)) + ")";
        return false;
    }
    if (!j.is_object()) {
        reason = "expected a JSON object, got " + typeName(j);
        return false;
    }
    if (!j.contains("t")) {
        reason = "missing \"t\"";
        return false;
    }
    const Json& t = j["t"];
    if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0) {
        reason = "\"t\" must be a number of seconds, zero or more";
        return false;
    }
    line.t = t.get<double>();

    static const char* const kinds[] = {"call", "tap", "press", "release", "stick"};
    int found = -1;
    for (const auto& [k, v] : j.items()) {
        if (k == "t" || k == "arg") continue;
        int kind = -1;
        for (int i = 0; i < 5; ++i)
            if (k == kinds[i]) kind = i;
        if (kind < 0) {
            reason = "unknown field \"" + k + "\" (a line is one of call, tap, press, release, stick)";
            return false;
        }
        if (found >= 0) {
            reason = std::string("a line does one thing, got both \"") + kinds[found] + "\" and \"" + k + "\"";
            return false;
        }
        found = kind;
    }
    if (found < 0) {
        reason = "unknown line kind (expected one of call, tap, press, release, stick)";
        return false;
    }
    if (j.contains("arg") && found != 0) {
        reason = "\"arg\" belongs to a \"call\" line";
        return false;
    }
    const Json& v = j[kinds[found]];
    line.kind = static_cast<ScriptLine::Kind>(found);
    switch (line.kind) {
        case ScriptLine::Kind::Call: {
            if (!v.is_string()) {
                reason = "\"call\" must be a string \"Type.Method\"";
                return false;
            }
            const std::string& s = v.get_ref<const std::string&>();
            const auto dot = s.find('.');
            if (dot == std::string::npos || dot == 0 || dot + 1 == s.size() || s.find('.', dot + 1) != std::string::npos) {
                reason = "\"call\" must look like \"Type.Method\", got \"" + s + "\"";
                return false;
            }
            line.type = s.substr(0, dot);
            line.method = s.substr(dot + 1);
            if (auto a = j.find("arg"); a != j.end()) {
                if (a->is_boolean()) line.arg = a->get<bool>();
                else if (a->is_number_integer()) {
                    const int64_t i = a->is_number_unsigned() && a->get<uint64_t>() > uint64_t(INT64_MAX)
                                          ? INT64_MAX
                                          : a->get<int64_t>();
                    if (i < INT32_MIN || i > INT32_MAX) {
                        reason = "\"arg\" is out of the 32-bit integer range";
                        return false;
                    }
                    line.arg = int32_t(i);
                } else if (a->is_number_float()) line.arg = float(a->get<double>());
                else if (a->is_string()) line.arg = a->get<std::string>();
                else if (!a->is_null()) {
                    reason = "\"arg\" must be a number, string or boolean, got " + typeName(*a);
                    return false;
                }
            }
            break;
        }
        case ScriptLine::Kind::Tap:
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
                reason = "\"tap\" must name an object";
                return false;
            }
            line.object = v.get<std::string>();
            break;
        case ScriptLine::Kind::Press:
        case ScriptLine::Kind::Release:
            if (!v.is_string() || !keyFromName(v.get_ref<const std::string&>(), line.key)) {
                std::string got;
                appendJson(got, v);
                reason = std::string("\"") + kinds[found] + "\" takes a key \"A\", \"D\" or \"Escape\", got " + got;
                return false;
            }
            break;
        case ScriptLine::Kind::Stick: {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
                reason = "\"stick\" must be two numbers [x, y]";
                return false;
            }
            const double x = v[0].get<double>(), y = v[1].get<double>();
            if (!(x >= -1 && x <= 1 && y >= -1 && y <= 1)) {
                reason = "\"stick\" axes must lie in -1..1";
                return false;
            }
            line.stick = Vec2{float(x), float(y)};
            break;
        }
    }
    for (const auto& [k, val] : j.items()) {
        if (k == "t") continue;
        std::string text;
        appendJson(text, val);
        line.fields.emplace_back(k, std::move(text));
    }
    return true;
}

void writeFields(Trace::Line& out, const ScriptLine& line) {
    out.field("at", line.t);
    for (const auto& [k, v] : line.fields) out.raw(k, v);
}

}  // namespace

bool parseInputScript(std::string_view text, std::string_view fileName, std::vector<ScriptLine>& out,
                      std::string& error) {
    out.clear();
    std::istringstream in{std::string(text)};
    std::string raw;
    int number = 0;
    double lastT = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.find_first_not_of(" \t") == std::string::npos) continue;
        ScriptLine line;
        line.lineNumber = number;
        std::string reason;
        if (!parseLine(raw, line, reason)) {
            error = std::string(fileName) + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        if (!out.empty() && line.t < lastT) {
            std::string a, b;
            json::appendNumber(a, line.t);
            json::appendNumber(b, lastT);
            error = std::string(fileName) + ":" + std::to_string(number) + ": t goes backwards (" + a + " after " + b + ")";
            return false;
        }
        lastT = line.t;
        out.push_back(std::move(line));
    }
    return true;
}

bool loadInputScript(const std::filesystem::path& file, std::vector<ScriptLine>& out, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = "cannot read the input script " + file.string() + ": it is a directory";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the input script " + file.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseInputScript(text.str(), file.string(), out, error);
}

void ScriptPlayer::deliverDue(double runSeconds, World& world) {
    // Frame lengths add up in float; a line due at exactly a frame boundary still lands there.
    constexpr double kSlack = 1e-6;
    while (next_ < lines_.size() && lines_[next_].t <= runSeconds + kSlack) {
        const ScriptLine& line = lines_[next_++];
        deliver(line, world);
    }
}

void ScriptPlayer::deliver(const ScriptLine& line, World& world) {
    auto fail = [&](const std::string& reason) {
        auto out = traceEvent("input.error");
        writeFields(out, line);
        out.field("reason", reason);
    };
    Input& input = Input::instance();
    switch (line.kind) {
        case ScriptLine::Kind::Call: {
            Component* target = world.findFirstComponent(line.type);
            if (!target) {
                if (!TypeRegistry::instance().find(line.type))
                    fail("unknown component type \"" + line.type + "\"");
                else
                    fail("no active " + line.type + " in the scene");
                return;
            }
            if (!target->typeInfo().method(line.method)) {
                fail(line.type + " has no hook \"" + line.method + "\"");
                return;
            }
            {
                auto out = traceEvent("input");
                writeFields(out, line);
            }
            Binding{line.type, line.method, line.arg}.invoke();
            return;
        }
        case ScriptLine::Kind::Tap: {
            GameObject* object = world.find(line.object);
            if (!object) {
                fail("no active object named \"" + line.object + "\"");
                return;
            }
            const TapHandler& handler = tapHandler();
            if (!handler) {
                fail("\"" + line.object + "\" has no button (no button library is registered)");
                return;
            }
            {
                // Traced before the press, so what the button does follows it in the trace.
                auto out = traceEvent("input");
                writeFields(out, line);
            }
            bool pressed = false;
            try {
                pressed = handler(*object);
            } catch (const std::exception& e) {
                log::error("tap on ", line.object, ": ", e.what());
                pressed = true;
            }
            if (!pressed) fail("\"" + line.object + "\" has no button");
            return;
        }
        case ScriptLine::Kind::Press:
        case ScriptLine::Kind::Release: {
            auto out = traceEvent("input");
            writeFields(out, line);
            input.setKey(line.key, line.kind == ScriptLine::Kind::Press);
            return;
        }
        case ScriptLine::Kind::Stick: {
            {
                auto out = traceEvent("input");
                writeFields(out, line);
            }
            if (line.stick.x == 0 && line.stick.y == 0) input.setScriptedStick(std::nullopt);
            else input.setScriptedStick(line.stick);
            return;
        }
    }
}

}  // namespace convoy::app
