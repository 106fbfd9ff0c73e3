#pragma once

namespace game {
// Everything the program registers before its first scene: every library's component types
// and hooks, the scene and template files, the --autoplay bot. main() and the tests that run
// the program's own scenes call it; calling it again is harmless.
void registerGame();
}  // namespace game
