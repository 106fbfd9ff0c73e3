#pragma once
// The always-on analytics sink: one JSON object per line, appended to a file (the run's
// <data-dir>/analytics.jsonl), flushed after every report so a killed run keeps its lines.
#include <filesystem>
#include <memory>

#include "platform/services/analytics.h"

namespace convoy::analytics {

// A file that cannot be opened for appending (a folder in its place, no such folder) makes
// a sink that keeps nothing and says so as its failure, like a file whose writes fail.
std::unique_ptr<Sink> makeFileSink(const std::filesystem::path& file);

}  // namespace convoy::analytics
