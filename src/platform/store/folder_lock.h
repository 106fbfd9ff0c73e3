#pragma once

// One copy of the game per data folder. The copy that starts first holds an exclusive
// flock on "<folder>/convoy.lock" for as long as it lives; the kernel lets go of it when
// the process ends, however it ends, so a killed copy never leaves the folder locked.

#include <filesystem>
#include <memory>
#include <string>

namespace convoy {

class FolderLock {
public:
    // Takes the folder (made if missing). Null and *error (one line naming the folder) when
    // another process holds it or the folder cannot be made. A folder this process may not
    // write gets a lock that guards nothing: nothing of it can be overwritten by us.
    static std::unique_ptr<FolderLock> take(const std::filesystem::path& folder, std::string& error);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False for a folder we may not write, where no lock file could be opened.
    bool held() const noexcept { return fd_ >= 0; }
    static constexpr const char* kFileName = "convoy.lock";

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace convoy
