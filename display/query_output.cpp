/*
 * Keeps the display's enumeration results in two places. publishQueryResult caps the entries at
 * kQueryListCapacity, writes them into the machine's query list, then moves the result into a
 * per-machine family record that it creates on first use. lastQueryResult reads that record back.
 */
#include "display/query_output.h"

#include <memory>

#include "services/query_list.h"
#include "vm/machine.h"

namespace display {
namespace {

// Wrapper so the result can be stored in and found among the machine's families by its type.
struct LastQueryResult {
    QueryResult result;
};

void writeToQueryList(vm::Machine &m, const QueryResult &result) {
    services::QueryList &list = services::queryListOf(m);
    // The list is begun with values when at least one entry carries any.
    bool hasValues = false;
    for (const auto &entry : result.entries)
        hasValues = hasValues || !entry.values.empty();
    list.begin(hasValues, true);
    for (const auto &entry : result.entries) {
        // Each entry passes exactly four values: extras are dropped and missing ones are 0, so a
        // mode {640, 480, 32} is added as 640, 480, 32, 0.
        int32_t v[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < entry.values.size() && k < 4; ++k)
            v[k] = entry.values[k];
        // Stops at the first entry the list refuses; the filled flag below is still set from
        // result.valid.
        if (!list.add(entry.text, v[0], v[1], v[2], v[3]))
            break;
    }
    list.setFilled(result.valid);
}

} // namespace

void publishQueryResult(vm::Machine &m, QueryResult result) {
    if (result.entries.size() > kQueryListCapacity)
        result.entries.resize(kQueryListCapacity);
    writeToQueryList(m, result);
    LastQueryResult *last = m.families.get<LastQueryResult>();
    if (!last)
        last = &m.families.put(std::make_unique<LastQueryResult>());
    last->result = std::move(result);
}

const QueryResult &lastQueryResult(const vm::Machine &m) {
    // Returned for a machine that never published, so callers always get a reference.
    static const QueryResult empty;
    const LastQueryResult *last = m.families.get<LastQueryResult>();
    return last ? last->result : empty;
}

} // namespace display
