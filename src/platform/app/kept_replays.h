#pragma once
// The replays a windowed session keeps of itself in <data-dir>/replays/, so a player's report
// can carry the session that went wrong: session-<n>.replay, n counting up, the last few kept.
#include <cstdint>
#include <filesystem>
#include <string>

namespace convoy::app {

inline constexpr const char* kKeptReplaysFolder = "replays";
inline constexpr int kKeptReplays = 5;  // this session's among them
// The folder's size after a new session has started, at most; one session stops recording at
// kKeptReplayBytes (what it wrote still plays, to its last whole frame).
inline constexpr uintmax_t kKeptReplaysFolderBytes = 64ull << 20;
inline constexpr uintmax_t kKeptReplayBytes = 16ull << 20;

struct KeptReplayLimits {
    int count = kKeptReplays;
    uintmax_t folderBytes = kKeptReplaysFolderBytes;
    uintmax_t sessionBytes = kKeptReplayBytes;
};

// A page's replays live in the browser's storage, copied there whole at every pause: fewer and
// smaller ones (4 MiB is some ten minutes of dragging at 60 frames a second).
inline constexpr KeptReplayLimits kPageKeptReplays{3, 12ull << 20, 4ull << 20};

// Drops the oldest kept replays so a new one fits the count and size, and names the new one.
// Empty path and one warning line when the folder cannot be made.
std::filesystem::path nextKeptReplay(const std::filesystem::path& dataDir, std::string& warning,
                                     const KeptReplayLimits& limits = {});

}  // namespace convoy::app
