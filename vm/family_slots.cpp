/*
 * Keeps per-machine family state in slots indexed by a process-wide counter. place swaps a value
 * in and then destroys the old one, and clear destroys held values newest first by their put
 * order.
 */
#include "vm/family_slots.h"

#include <algorithm>
#include <atomic>

namespace vm {

size_t FamilySlots::nextSlot() {
    static std::atomic<size_t> next{0};
    return next++;
}

void FamilySlots::place(size_t slot, void *value, void (*destroy)(void *)) {
    if (slot >= slots_.size()) {
        if (!value)
            return;
        slots_.resize(slot + 1);
    }
    Slot old = slots_[slot];
    // An emptied slot gets order 0, while each held value gets a rising count, so clear's search
    // for the largest order reaches empty slots only after every held one.
    slots_[slot] = Slot{value, destroy, value ? ++puts_ : 0};
    if (old.value)
        old.destroy(old.value);
}

void FamilySlots::clear() {
    for (;;) {
        auto newest = std::max_element(slots_.begin(), slots_.end(),
                                       [](const Slot &a, const Slot &b) { return a.order < b.order; });
        if (newest == slots_.end() || !newest->value)
            break;
        Slot held = *newest;
        *newest = Slot{};
        held.destroy(held.value);
    }
    slots_.clear();
}

} // namespace vm
