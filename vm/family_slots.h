// The state command families keep per machine, one slot per type: a family's tables and devices hang
// off the machine that runs its commands, so two machines in one process never share them. Like an
// interpreter's user-data pointer, the machine owns what it holds without knowing what it is.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace vm {

class FamilySlots {
  public:
    FamilySlots() = default;
    FamilySlots(const FamilySlots &) = delete;
    FamilySlots &operator=(const FamilySlots &) = delete;
    ~FamilySlots() { clear(); }

    // The state of type T, nullptr when none is held.
    template <class T> T *get() const {
        const size_t slot = slotOf<T>();
        return slot < slots_.size() ? static_cast<T *>(slots_[slot].value) : nullptr;
    }
    // Holds `value` as the state of type T, destroying what was held before.
    template <class T> T &put(std::unique_ptr<T> value) {
        T *held = value.release();
        place(slotOf<T>(), held, [](void *p) { delete static_cast<T *>(p); });
        return *held;
    }
    // Destroys the state of type T, if any.
    template <class T> void drop() { place(slotOf<T>(), nullptr, nullptr); }
    // Destroys every state, the last put first (later states may refer to earlier ones).
    void clear();

  private:
    struct Slot {
        void *value = nullptr;
        void (*destroy)(void *) = nullptr;
        unsigned order = 0; // when it was put: states are destroyed newest first
    };
    static size_t nextSlot();
    template <class T> static size_t slotOf() {
        static const size_t slot = nextSlot();
        return slot;
    }
    void place(size_t slot, void *value, void (*destroy)(void *));

    std::vector<Slot> slots_;
    unsigned puts_ = 0;
};

} // namespace vm
