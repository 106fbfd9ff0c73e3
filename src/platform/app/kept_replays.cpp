#include "platform/app/kept_replays.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

namespace convoy::app {

namespace {

struct Kept {
    uint64_t number = 0;
    std::filesystem::path path;
    uintmax_t bytes = 0;
};

// "session-12.replay" is 12; anything else in the folder is not ours and is left alone.
bool sessionNumber(const std::string& name, uint64_t& out) {
    constexpr std::string_view prefix = "session-", suffix = ".replay";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

}  // namespace

std::filesystem::path nextKeptReplay(const std::filesystem::path& dataDir, std::string& warning) {
    const std::filesystem::path folder = dataDir / kKeptReplaysFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        warning = "cannot keep a replay of this session in " + folder.string() + ": " + ec.message();
        return {};
    }
    std::vector<Kept> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        Kept k;
        std::error_code sizeError;
        if (!entry.is_regular_file(sizeError) || !sessionNumber(entry.path().filename().string(), k.number)) continue;
        k.path = entry.path();
        k.bytes = entry.file_size(sizeError);
        kept.push_back(std::move(k));
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.number < b.number; });
    const uint64_t next = kept.empty() ? 1 : kept.back().number + 1;
    // Room for this session: one place and its largest size.
    uintmax_t total = 0;
    for (const Kept& k : kept) total += k.bytes;
    size_t drop = 0;
    while (drop < kept.size() && (kept.size() - drop >= static_cast<size_t>(kKeptReplays) ||
                                  total + kKeptReplayBytes > kKeptReplaysFolderBytes)) {
        std::error_code removeError;
        std::filesystem::remove(kept[drop].path, removeError);
        total -= kept[drop].bytes;
        ++drop;
    }
    return folder / ("session-" + std::to_string(next) + ".replay");
}

}  // namespace convoy::app
