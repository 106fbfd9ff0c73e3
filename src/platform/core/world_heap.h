#pragma once
// Large pages for the heap. Needs Linux with glibc (elsewhere, and under allocators that replace
// malloc, it does nothing). How: a frame walks thousands of objects and components scattered
// over the heap, and with 4 KiB pages most of those reads miss the address translation caches
// once a level outgrows them; on 2 MiB pages the same heap needs few translations. The heap is
// made to grow in one big step, and the kernel is asked to back that range with large pages
// where it allows (transparent huge pages "madvise"). Data: none; it acts once per process.
namespace convoy {

// Done at program start wherever the engine's core is linked in; later calls do nothing.
void preferLargeHeapPages() noexcept;

}  // namespace convoy
