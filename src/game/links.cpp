/*
 * Keeps a borrowed pointer: an installed object must outlive its use here.
 */
#include "game/links.h"

namespace game {

namespace {
Links g_default;
Links* g_current = &g_default;
}  // namespace

Links& links() { return *g_current; }
void setLinks(Links* l) { g_current = l ? l : &g_default; }

}  // namespace game
