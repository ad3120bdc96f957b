// Where the display's enumerations (modes, cards, fonts) put their results: the machine's query
// list, and the display's own copy of the last result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vm {
struct Machine;
}

namespace display {

constexpr size_t kQueryListCapacity = 512;

struct QueryEntry {
    std::vector<int32_t> values; // empty: the entry has no values
    std::string text;
};

struct QueryResult {
    bool valid = false;
    std::vector<QueryEntry> entries; // at most kQueryListCapacity
};

// Writes a result into the machine's query list and keeps it as the last result.
void publishQueryResult(vm::Machine &m, QueryResult result);
// The last result published for this machine (what the query list would hold).
const QueryResult &lastQueryResult(const vm::Machine &m);

} // namespace display
