#pragma once
// The always-on analytics sink: one JSON object per line, appended to a file (the run's
// <data-dir>/analytics.jsonl), flushed after every report so a killed run keeps its lines.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/services/analytics.h"

namespace convoy::analytics {

// Null, with *error set, when the file cannot be opened for appending.
std::unique_ptr<Sink> makeFileSink(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace convoy::analytics
