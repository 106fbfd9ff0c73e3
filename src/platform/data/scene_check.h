#pragma once
// --check-scenes: read and build (out of play, no component hooks run) every scene and
// every template of an assets folder, and report every problem.
#include <filesystem>
#include <string>
#include <vector>

namespace convoy {

// Every problem, one line each ("<file>: <JSON pointer>: <reason>"), each line once.
std::vector<std::string> checkSceneErrors(const std::filesystem::path& assets);

// Prints every problem to stderr and a one-line summary to stdout; 0 only when there are none.
int checkAllScenes(const std::filesystem::path& assets);

}  // namespace convoy
