// tinygltf's implementation, compiled here from Debian's header for every build (the browser's
// included) rather than linked: the same code everywhere. What it is built without is set on
// the render library (CMakeLists.txt): no images decoded, no files opened by itself.
// Its writer (which we never call) needs <fstream> even when it opens no files itself.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
