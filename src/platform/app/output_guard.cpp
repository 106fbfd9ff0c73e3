#include "platform/app/output_guard.h"

#include <algorithm>
#include <vector>

namespace convoy::app {

namespace fs = std::filesystem;

namespace {

// The path with every symbolic link followed (a dangling one too) and "." and ".." gone.
fs::path resolvedPath(const fs::path& path) {
    std::error_code ec;
    fs::path at = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    // A link to a file not made yet opens (and makes) its target, so it is followed too.
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path real = fs::weakly_canonical(at, ec);
        if (ec) return at.lexically_normal();
        if (!fs::is_symlink(real, ec)) return real;
        const fs::path target = fs::read_symlink(real, ec);
        if (ec) return real;
        at = target.is_absolute() ? target : real.parent_path() / target;
    }
    return at.lexically_normal();
}

struct Resolved {
    fs::path path;
    bool exists = false;
    bool device = false;
};

Resolved resolve(const fs::path& path) {
    Resolved r{resolvedPath(path)};
    std::error_code ec;
    const fs::file_status status = fs::status(r.path, ec);
    r.exists = !ec && fs::exists(status);
    r.device = r.exists && fs::is_character_file(status);
    return r;
}

bool sameFile(const Resolved& a, const Resolved& b) {
    if (a.path == b.path) return true;
    std::error_code ec;
    return a.exists && b.exists && fs::equivalent(a.path, b.path, ec) && !ec;
}

bool inside(const fs::path& file, const fs::path& folder) {
    const auto [f, d] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return f == folder.end() && d != file.end();
}

}  // namespace

std::string outputClash(std::span<const OutputFile> outputs, std::span<const KeptFile> kept) {
    std::vector<Resolved> keptPaths;
    for (const KeptFile& k : kept) keptPaths.push_back(resolve(k.path));
    std::vector<Resolved> earlier;
    for (const OutputFile& out : outputs) {
        const Resolved r = resolve(out.path);
        const std::string line = "cannot write the " + out.what + " " + out.path.string() + ": ";
        if (!r.device) {
            for (size_t i = 0; i < kept.size(); ++i)
                if (kept[i].folder ? inside(r.path, keptPaths[i].path) : sameFile(r, keptPaths[i]))
                    return line + kept[i].what;
            for (size_t i = 0; i < earlier.size(); ++i)
                if (sameFile(r, earlier[i])) return line + "it is also the " + outputs[i].what;
        }
        earlier.push_back(r);
    }
    return {};
}

}  // namespace convoy::app
