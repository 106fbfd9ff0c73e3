// Replays written and read. Needs nlohmann/json for the header and for reading lines back, the
// JSON writer for the frame lines (shortest round-trip numbers, so a float read back is the float
// written). A frame's lines wait in one buffer and go out in one write after the frame has run.
#include "platform/app/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/json_writer.h"
#include "platform/core/text.h"

namespace convoy::app {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kKeyCount = static_cast<int>(Key::Count);
const char* const kKeyNames[kKeyCount] = {"A", "D", "Escape"};  // in Key order
// A frame longer than this is not one a window makes: the line is damaged.
constexpr double kLongestRecordedFrame = 3600.0;

std::optional<Key> keyNamed(const std::string& name) {
    for (int k = 0; k < kKeyCount; ++k)
        if (name == kKeyNames[k]) return static_cast<Key>(k);
    return std::nullopt;
}

bool writeAll(int fd, const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

Json headerJson(const ReplayHeader& h) {
    const Options& o = h.options;
    Json options = {{"scene", o.scene},
                    {"seed", o.seed},
                    {"frameDt", o.frameDt},
                    {"fixedFrames", o.frameDtGiven},
                    {"untilLevelEnd", o.untilLevelEnd},
                    {"grace", o.grace},
                    {"autoplay", o.autoplay},
                    {"keys", o.keys},
                    {"screen", {o.windowWidth, o.windowHeight}}};
    options["seconds"] = o.seconds ? Json(*o.seconds) : Json(nullptr);
    Json store = Json::object();
    for (const auto& [key, value] : h.store) {
        if (const int32_t* i = std::get_if<int32_t>(&value)) store[key] = *i;
        else store[key] = std::get<std::string>(value);
    }
    return Json{{"replay", h.version}, {"build", h.build}, {"options", options}, {"store", store}};
}

// The header's fields into `h`; the reason when one is missing or of the wrong kind.
bool readHeader(const Json& j, ReplayHeader& h, std::string& reason) {
    try {
        const Json& o = j.at("options");
        Options& out = h.options;
        out.scene = o.at("scene").get<std::string>();
        out.seed = o.at("seed").get<uint64_t>();
        out.frameDt = o.at("frameDt").get<double>();
        out.frameDtGiven = o.at("fixedFrames").get<bool>();
        out.untilLevelEnd = o.at("untilLevelEnd").get<bool>();
        out.grace = o.at("grace").get<double>();
        out.autoplay = o.at("autoplay").get<bool>();
        out.keys = o.at("keys").get<bool>();
        const Json& screen = o.at("screen");
        if (!screen.is_array() || screen.size() != 2) throw std::runtime_error("\"screen\" must be [width, height]");
        out.windowWidth = screen[0].get<int>();
        out.windowHeight = screen[1].get<int>();
        if (!o.at("seconds").is_null()) out.seconds = o.at("seconds").get<double>();
        if (out.scene.empty() || !(out.frameDt >= kMinFrameDt && out.frameDt <= kMaxFrameDt) || out.windowWidth < 1 ||
            out.windowHeight < 1 || out.grace < 0)
            throw std::runtime_error("an option out of range");
        for (const auto& [key, value] : j.at("store").items()) {
            if (value.is_number_integer()) h.store.emplace_back(key, value.get<int32_t>());
            else h.store.emplace_back(key, value.get<std::string>());
        }
    } catch (const std::exception& e) {
        reason = excerpt(e.what(), 120);
        return false;
    }
    return true;
}

}  // namespace

InputState InputState::of(const Input& input) {
    InputState s;
    for (int k = 0; k < kKeyCount; ++k) {
        s.keys[k] = input.key(static_cast<Key>(k));
        s.pressed[k] = input.keyPressed(static_cast<Key>(k));
        s.released[k] = input.keyReleased(static_cast<Key>(k));
    }
    s.pointer = input.pointer();
    s.screen = input.screenSize();
    s.insets = input.safeInsets();
    return s;
}

// --- recording ---------------------------------------------------------------------------------

ReplayRecorder::~ReplayRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

bool ReplayRecorder::open(const std::filesystem::path& file, const ReplayHeader& header, std::string& error) {
    path_ = file.string();
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write the replay " + path_ + ": " + std::strerror(errno);
        return false;
    }
    std::string why;
    const std::string head = headerJson(header).dump() + "\n";
    if (!writeAll(fd_, head, why)) {
        error = "cannot write the replay " + path_ + ": " + why;
        return false;
    }
    written_ = head.size();
    // The first frame says the screen's size and insets, whatever they are.
    last_ = InputState{};
    last_.screen = {-1, -1};
    last_.insets.left = -1;
    return true;
}

void ReplayRecorder::startLine() {
    buffer_ += "{\"t\":";
    json::appendNumber(buffer_, t_);
    buffer_ += ',';
}

void ReplayRecorder::beginFrame(uint64_t frame, double dt, double runSeconds, const Input& input) {
    if (fd_ < 0) return;
    inFrame_ = true;
    t_ = runSeconds;
    buffer_ += "{\"frame\":";
    json::appendNumber(buffer_, static_cast<int64_t>(frame));
    buffer_ += ",\"dt\":";
    json::appendNumber(buffer_, dt);
    buffer_ += "}\n";
    const InputState now = InputState::of(input);
    auto key = [&](int k, bool down) {
        startLine();
        buffer_ += down ? "\"press\":" : "\"release\":";
        json::appendString(buffer_, kKeyNames[k]);
        buffer_ += "}\n";
    };
    // Held or let go outside a frame (a page put away holds the back key for one frame): first,
    // as the replay sets them before this frame's edges.
    for (int k = 0; k < kKeyCount; ++k) {
        if (now.pressed[k] || now.released[k] || now.keys[k] == last_.keys[k]) continue;
        startLine();
        buffer_ += "\"held\":";
        json::appendString(buffer_, kKeyNames[k]);
        buffer_ += now.keys[k] ? ",\"down\":true}\n" : ",\"down\":false}\n";
    }
    // Both edges in one frame: the order that leaves the key as it is now.
    for (int k = 0; k < kKeyCount; ++k) {
        if (now.pressed[k] && now.released[k]) {
            key(k, !now.keys[k]);
            key(k, now.keys[k]);
        } else if (now.pressed[k] || now.released[k]) {
            key(k, now.pressed[k]);
        }
    }
    const PointerState& p = now.pointer;
    auto pointer = [&](bool down) {
        startLine();
        buffer_ += "\"pointer\":[";
        json::appendNumber(buffer_, p.position.x);
        buffer_ += ',';
        json::appendNumber(buffer_, p.position.y);
        buffer_ += down ? "],\"down\":true}\n" : "],\"down\":false}\n";
    };
    if (p.pressed && p.released) pointer(!p.down);
    if (p.pressed || p.released || p.down != last_.pointer.down || p.position.x != last_.pointer.position.x ||
        p.position.y != last_.pointer.position.y)
        pointer(p.down);
    if (now.screen.x != last_.screen.x || now.screen.y != last_.screen.y) {
        startLine();
        buffer_ += "\"screen\":[";
        json::appendNumber(buffer_, now.screen.x);
        buffer_ += ',';
        json::appendNumber(buffer_, now.screen.y);
        buffer_ += "]}\n";
    }
    if (!(now.insets == last_.insets)) {
        startLine();
        buffer_ += "\"insets\":[";
        const float sides[] = {now.insets.left, now.insets.right, now.insets.top, now.insets.bottom};
        for (int i = 0; i < 4; ++i) {
            if (i) buffer_ += ',';
            json::appendNumber(buffer_, sides[i]);
        }
        buffer_ += "]}\n";
    }
    last_ = now;
}

void ReplayRecorder::scripted(const ScriptLine& line) {
    if (fd_ < 0 || !inFrame_) return;
    buffer_ += "{\"t\":";
    json::appendNumber(buffer_, line.t);
    buffer_ += ",\"scripted\":true";
    for (const auto& [key, text] : line.fields) {
        buffer_ += ',';
        json::appendString(buffer_, key);
        buffer_ += ':';
        buffer_ += text;
    }
    buffer_ += "}\n";
}

void ReplayRecorder::loaded(const std::string& scene) {
    if (fd_ < 0 || !inFrame_) return;
    startLine();
    buffer_ += "\"loaded\":";
    json::appendString(buffer_, scene);
    buffer_ += "}\n";
}

void ReplayRecorder::endFrame() {
    if (fd_ < 0 || !inFrame_) return;
    inFrame_ = false;
    std::string why;
    if (written_ + buffer_.size() > limit_) {
        ::close(fd_);
        fd_ = -1;
    } else if (writeAll(fd_, buffer_, why)) {
        written_ += buffer_.size();
    } else {
        failure_ = "cannot write the replay " + path_ + ": " + why;
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
}

// --- reading -------------------------------------------------------------------------------------

std::string ReplayReader::where() const { return "replay " + name_ + ":" + std::to_string(lineNumber_) + ": "; }

bool ReplayReader::readLine(std::string& line, std::string& error) {
    if (haveAhead_) {
        haveAhead_ = false;
        line = std::move(ahead_);
        return true;
    }
    if (!std::getline(in_, line)) {
        if (in_.bad()) error = "cannot read the replay " + name_;
        return false;
    }
    ++lineNumber_;
    if (in_.eof()) {
        error = where() + "truncated line";
        return false;
    }
    if (line.size() > kMaxScriptLineBytes) {
        error = where() + "line longer than 64 KiB";
        return false;
    }
    return true;
}

bool ReplayReader::open(const std::filesystem::path& file, std::string& error) {
    name_ = file.string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        error = "cannot read the replay " + name_ + ": it is a directory";
        return false;
    }
    in_.open(file, std::ios::binary);
    if (!in_) {
        error = "cannot read the replay " + name_ + ": " + std::strerror(errno ? errno : ENOENT);
        return false;
    }
    std::string line;
    if (!readLine(line, error)) {
        if (error.empty()) error = "replay " + name_ + ": empty file";
        return false;
    }
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("replay")) {
        error = where() + "not a replay header";
        return false;
    }
    if (!j["replay"].is_number_integer() || j["replay"].get<int64_t>() != kReplayFormatVersion) {
        error = where() + "a replay of format " + excerpt(j["replay"].dump(), 40) + "; this build reads format " +
                std::to_string(kReplayFormatVersion);
        return false;
    }
    if (!j.contains("build") || !j["build"].is_string()) {
        error = where() + "damaged header (no build id)";
        return false;
    }
    header_.build = j["build"].get<std::string>();
    if (header_.build != buildId()) {
        error = where() + "recorded by another build (" + excerpt(header_.build, 40) + "; this one is " + buildId() +
                ")";
        return false;
    }
    std::string reason;
    if (!readHeader(j, header_, reason)) {
        error = where() + "damaged header (" + reason + ")";
        return false;
    }
    return true;
}

bool ReplayReader::next(ReplayFrame& out, std::string& error) {
    error = std::exchange(pending_, std::string());
    if (!error.empty()) return false;
    std::string line;
    if (!readLine(line, error)) return false;
    Json j = Json::parse(line, nullptr, false);
    const uint64_t expected = framesRead_ + 1;
    if (!j.is_object() || !j.contains("frame") || !j.contains("dt") || !j["frame"].is_number_unsigned() ||
        !j["dt"].is_number() || j.size() != 2) {
        error = where() + "expected frame " + std::to_string(expected) + "'s line {\"frame\":N,\"dt\":S}";
        return false;
    }
    out.index = j["frame"].get<uint64_t>();
    out.dt = j["dt"].get<double>();
    if (out.index != expected) {
        error = where() + "frame " + std::to_string(out.index) + " where frame " + std::to_string(expected) +
                " belongs";
        return false;
    }
    if (!(out.dt > 0 && out.dt <= kLongestRecordedFrame)) {
        error = where() + "frame length out of range";
        return false;
    }
    out.input.clear();
    out.scripted.clear();
    out.loaded.clear();
    while (readLine(line, error)) {
        j = Json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("frame")) {
            ahead_ = std::move(line);
            haveAhead_ = true;
            break;
        }
        if (!j.is_object() || !j.contains("t") || !j["t"].is_number()) {
            error = where() + "damaged line (expected an object with \"t\")";
            return false;
        }
        try {
            using Kind = ReplayFrame::Event::Kind;
            ReplayFrame::Event e;
            if (j.contains("scripted")) {
                j.erase("scripted");
                std::vector<ScriptLine> one;
                std::string why;
                if (!parseInputScript(j.dump(), name_, one, why) || one.size() != 1)
                    throw std::runtime_error(why.empty() ? "not one script line" : why);
                out.scripted.push_back(std::move(one.front()));
                continue;
            }
            if (j.contains("loaded")) {
                out.loaded.push_back(j.at("loaded").get<std::string>());
                continue;
            }
            if (j.contains("held")) {
                const auto key = keyNamed(j.at("held").get<std::string>());
                if (!key) throw std::runtime_error("unknown key");
                e.kind = Kind::Held;
                e.key = *key;
                e.down = j.at("down").get<bool>();
            } else if (j.contains("press") || j.contains("release")) {
                const bool down = j.contains("press");
                const auto key = keyNamed(j.at(down ? "press" : "release").get<std::string>());
                if (!key) throw std::runtime_error("unknown key");
                e.kind = down ? Kind::Press : Kind::Release;
                e.key = *key;
            } else if (j.contains("pointer")) {
                e.kind = Kind::Pointer;
                e.point = {j.at("pointer").at(0).get<float>(), j.at("pointer").at(1).get<float>()};
                e.down = j.at("down").get<bool>();
            } else if (j.contains("screen")) {
                e.kind = Kind::Screen;
                e.point = {j.at("screen").at(0).get<float>(), j.at("screen").at(1).get<float>()};
            } else if (j.contains("insets")) {
                e.kind = Kind::Insets;
                const Json& s = j.at("insets");
                e.insets = {s.at(0).get<float>(), s.at(1).get<float>(), s.at(2).get<float>(), s.at(3).get<float>()};
            } else {
                throw std::runtime_error("unknown line kind");
            }
            out.input.push_back(e);
        } catch (const std::exception& ex) {
            error = where() + "damaged line (" + excerpt(ex.what(), 120) + ")";
            return false;
        }
    }
    // A line that breaks off after the frame's own lines is the next frame's trouble.
    pending_ = std::exchange(error, std::string());
    ++framesRead_;
    return true;
}

void applyRecordedInput(const ReplayFrame& frame, Input& input) {
    using Kind = ReplayFrame::Event::Kind;
    // Keys held without an edge this frame: set, then their edges cleared again.
    bool held = false;
    for (const ReplayFrame::Event& e : frame.input) {
        if (e.kind != Kind::Held) continue;
        input.setKey(e.key, e.down);
        held = true;
    }
    if (held) input.beginFrame();
    for (const ReplayFrame::Event& e : frame.input) {
        switch (e.kind) {
            case Kind::Held: break;
            case Kind::Press: input.setKey(e.key, true); break;
            case Kind::Release: input.setKey(e.key, false); break;
            case Kind::Pointer: input.setPointer(e.down, e.point); break;
            case Kind::Screen: input.setScreenSize(e.point); break;
            case Kind::Insets: input.setSafeInsets(e.insets); break;
        }
    }
}

}  // namespace convoy::app
