#pragma once
// Hooks of components run guarded: an exception is logged with the component's type, the hook and
// the object, and the caller carries on with the next one.
#include <exception>

#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/text.h"

namespace convoy::detail {

inline void reportHookError(const Component& c, const char* hook, const std::exception& e) {
    log::error(c.typeInfo().name, ".", hook, " on \"", excerpt(c.gameObject().name()), "\": ", e.what());
}

template <class Fn>
void guarded(Component& c, const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        reportHookError(c, hook, e);
    } catch (...) {
        log::error(c.typeInfo().name, ".", hook, " on \"", excerpt(c.gameObject().name()), "\": unknown exception");
    }
}

}  // namespace convoy::detail
