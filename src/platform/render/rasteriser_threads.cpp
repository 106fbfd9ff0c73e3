// The software rasteriser's threads held to cores in turn (rasteriser_threads.h). Needs Linux's
// /proc/self/task (thread names) and sched_setaffinity; finds nothing elsewhere. No data kept:
// the threads are looked up when called.
#include "platform/render/rasteriser_threads.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#endif

namespace convoy {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {

// The cores this process may run on, in order.
std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// Thread ids of this process whose name says they rasterise for llvmpipe ("llvmpipe-0" ...).
std::vector<pid_t> llvmpipeThreads() {
    std::vector<pid_t> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind("llvmpipe-", 0) != 0) continue;
        const std::string task = entry.path().filename().string();
        char* end = nullptr;
        const long id = std::strtol(task.c_str(), &end, 10);
        if (end && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
    }
    return ids;
}

}  // namespace

RasteriserThreads spreadRasteriserThreads() {
    RasteriserThreads found;
    const std::vector<pid_t> threads = llvmpipeThreads();
    found.threads = static_cast<int>(threads.size());
    const std::vector<int> cores = allowedCores();
    // With more cores than threads the kernel has an idle core to move a waiting thread to. And
    // only cores set aside for this process are taken: on cores it shares with every other
    // program, a held thread could not leave one that another program keeps busy.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores.size() < 2 || threads.size() < cores.size() || online <= 0 || cores.size() >= size_t(online))
        return found;
    for (size_t i = 0; i < threads.size(); ++i) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cores[i % cores.size()], &one);
        if (sched_setaffinity(threads[i], sizeof one, &one) == 0) ++found.pinned;
    }
    return found;
}
#else
RasteriserThreads spreadRasteriserThreads() { return {}; }
#endif

}  // namespace convoy
