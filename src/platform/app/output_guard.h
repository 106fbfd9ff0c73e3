#pragma once
// The files a run writes (trace, dump, screenshot) never land on a file the game keeps: the
// saved progress, its journals, the lock, the analytics file, the assets, the program. Paths
// are compared as the system opens them: through symbolic links, "./" and "..", and hard
// links for files that exist.
#include <filesystem>
#include <span>
#include <string>

namespace convoy::app {

struct OutputFile {
    std::filesystem::path path;
    std::string what;  // "trace file"
};

struct KeptFile {
    std::filesystem::path path;
    std::string what;     // "it is the saved progress"
    bool folder = false;  // every file inside it is kept
};

// The first output that is a kept file or the same file as an earlier output, as one error
// line ("cannot write the trace file F: it is the saved progress"); empty when there is none.
// Character devices (/dev/null) hold nothing and may be named by any number of outputs.
std::string outputClash(std::span<const OutputFile> outputs, std::span<const KeptFile> kept);

}  // namespace convoy::app
