// The data folder's lock: open(O_CLOEXEC) + flock(LOCK_EX | LOCK_NB) on a file of its own,
// never on the store, so SQLite's own locks on progress.sqlite are left alone. The file
// holds nothing and is never removed (removing it would let a third copy lock a new one).
#include "platform/store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace convoy {

std::unique_ptr<FolderLock> FolderLock::take(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create the data folder " + folder.string() + ": " + ec.message();
        return nullptr;
    }
    const std::filesystem::path file = folder / kFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT)
            return std::unique_ptr<FolderLock>(new FolderLock(-1));
        error = "cannot lock the data folder " + folder.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) error = "the data folder " + folder.string() + " is in use by another copy of the game";
        else error = "cannot lock the data folder " + folder.string() + ": " + std::strerror(why);
        return nullptr;
    }
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace convoy
