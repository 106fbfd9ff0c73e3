#pragma once
// The engine's debug output (stderr). Tests can capture it.
#include <sstream>
#include <string>
#include <string_view>

namespace convoy::log {

enum class Level { Debug, Warning, Error };

void write(Level level, std::string_view message);
void setQuiet(bool quiet);  // drops Debug lines (Warning and Error still show)
void startCapture();        // keep lines in memory instead of printing
std::string stopCapture();  // the captured text, one line per message

template <class... A>
void debug(const A&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    write(Level::Debug, s.str());
}
template <class... A>
void warning(const A&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    write(Level::Warning, s.str());
}
template <class... A>
void error(const A&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    write(Level::Error, s.str());
}

}  // namespace convoy::log
