// Linked into every test program of the browser build. Emscripten's getpid() is a constant,
// so the tests' temporary folders, named after the process, would collide when ctest runs
// programs side by side; under node the real process id is at hand.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <sys/types.h>

EM_JS(int, convoy_node_process_id, (), { return process.pid; });

extern "C" pid_t getpid(void) { return static_cast<pid_t>(convoy_node_process_id()); }
#endif
