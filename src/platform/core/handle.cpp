#include "platform/core/handle.h"

namespace convoy::detail {

namespace {
// Generations are unique across every table of the process, so a handle kept from an
// earlier world (a test, a previous run) can never alias an object of a later one.
uint32_t g_nextGeneration = 1;
}  // namespace

SlotTable& emptySlots() {
    static SlotTable table;
    return table;
}

SlotTable* g_objectTable = nullptr;
SlotTable* g_componentTable = nullptr;

uint32_t SlotTable::acquire(void* target) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(entries_.size());
        entries_.push_back({});
        entries_[index].generation = ++g_nextGeneration;
    }
    entries_[index].target = target;
    return index;
}

void SlotTable::release(uint32_t index) {
    entries_[index].target = nullptr;
    entries_[index].generation = ++g_nextGeneration;
    free_.push_back(index);
}


void throwMissing(const char* what) {
    throw MissingReference(std::string("the ") + what + " behind this reference has been destroyed or was never set");
}

}  // namespace convoy::detail
