#pragma once
// Mesa's software rasteriser (llvmpipe) runs a frame's pixels on threads of its own. When the
// process was given a few of the machine's cores (taskset, a container's share) and there are
// no more of them than such threads, every core will carry one, so each is held to its core:
// the kernel otherwise keeps a thread that just ran where it ran (its cache is warm there), two
// of them can share one core for a balancing period of several milliseconds while the other
// core idles, and that frame takes half as long again.

namespace convoy {

struct RasteriserThreads {
    int threads = 0;  // the software rasteriser's threads in this process (0: another driver)
    int pinned = 0;   // of those, each held to one core, round the process's cores (0: left to the kernel)
};

// Looks for the software rasteriser's threads and holds each to one of the cores the process
// may run on, in turn, when those are fewer than the machine's and no more than the threads.
// Call once a context exists (the driver starts its threads with the first one). Linux only;
// elsewhere it finds none.
RasteriserThreads spreadRasteriserThreads();

}  // namespace convoy
