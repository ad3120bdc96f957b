/*
 * The read commands check entries in a fixed order through entryError and raise 9001 to 9005, and
 * every failing read first sets its result to 0 or "". Enumeration commands fill the list shared
 * through queryListOf: begin() resets the count and records whether entries carry values, text or
 * both, add() appends up to 512 entries, and setFilled(true) makes them readable. Entry storage is
 * kept across begin() calls and reused in place. registerQueryListCommands clears the list at
 * every program start through runStartHooks.
 */
#include "services/query_list.h"

#include <algorithm>
#include <memory>

#include "vm/family.h"
#include "vm/machine.h"

namespace services {
namespace {

constexpr int kErrorEntryOutOfRange = 9001;
constexpr int kErrorEntryAboveCount = 9002;
constexpr int kErrorNoText = 9003;
constexpr int kErrorNoValues = 9004;
constexpr int kErrorNotFilled = 9005;

// The checks every entry read makes, in their order; 0 when the entry may be read.
int entryError(const QueryList &list, int32_t number, bool wantsText) {
    // Checked first, so a list that was never filled reports 9005 even for a number such as 0.
    if (!list.filled())
        return kErrorNotFilled;
    // Every entry a filler can write is readable, the 512th included.
    if (number < 1 || number > QueryList::kCapacity)
        return kErrorEntryOutOfRange;
    // The kind is checked before the count: entry 3 of a text-only list holding 2 entries gives
    // 9004 for a value read, not 9002.
    if (wantsText ? !list.hasText() : !list.hasValues())
        return wantsText ? kErrorNoText : kErrorNoValues;
    // Entries past count_ may still hold an older result's data, since begin() keeps the storage;
    // this check keeps them unreadable.
    if (number > list.count())
        return kErrorEntryAboveCount;
    return 0;
}

// 9501
void emptyQueryList(vm::Machine &m) {
    queryListOf(m).clear();
}

// 9551 result
void queryListCount(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    // Zeroed before the fill check so that a failed count reads as 0.
    result.i = 0;
    if (!queryListOf(m).filled())
        return vm::raise(m, kErrorNotFilled);
    result.i = queryListOf(m).count();
}

// 9552 to 9555 result, entry
template <int Value> void queryListValue(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int32_t number = m.pc[1].cell->i;
    m.pc += 2;
    result.i = 0;
    if (int error = entryError(queryListOf(m), number, false))
        return vm::raise(m, error);
    // entryError has already ensured 1 <= number <= count_, and count_ never exceeds
    // entries_.size(), so this is always a written entry.
    result.i = queryListOf(m).entry(number).values[Value];
}

// 9556 result, entry
void queryListText(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int32_t number = m.pc[1].cell->i;
    m.pc += 2;
    if (int error = entryError(queryListOf(m), number, true)) {
        vm::setString(result, "", 0);
        return vm::raise(m, error);
    }
    vm::setString(result, queryListOf(m).entry(number).text);
}

constexpr vm::CommandEntry kQueryListCommands[] = {
    {9501, &emptyQueryList, "empty the query list"},
    {9551, &queryListCount, "number of entries in the query list"},
    {9552, &queryListValue<0>, "value a of a query list entry"},
    {9553, &queryListValue<1>, "value b of a query list entry"},
    {9554, &queryListValue<2>, "value c of a query list entry"},
    {9555, &queryListValue<3>, "value d of a query list entry"},
    {9556, &queryListText, "text of a query list entry"},
};

} // namespace

void QueryList::clear() {
    entries_.clear();
    count_ = 0;
    filled_ = hasValues_ = hasText_ = false;
}

// The entries are left in place: the next add() overwrites entries_[0] onward rather than
// appending.
void QueryList::begin(bool hasValues, bool hasText) {
    count_ = 0;
    filled_ = false;
    hasValues_ = hasValues;
    hasText_ = hasText;
}

bool QueryList::add(const std::string &text, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (count_ >= kCapacity)
        return false;
    // The vector grows only when a filler first reaches a new index; a later result reuses the
    // Entry objects already made.
    if (static_cast<size_t>(count_) == entries_.size())
        entries_.emplace_back();
    Entry &e = entries_[static_cast<size_t>(count_++)];
    // Text longer than the string limit is cut to its first kMaxStringLength characters.
    e.text.assign(text, 0, std::min<size_t>(text.size(), vm::kMaxStringLength));
    e.values[0] = a;
    e.values[1] = b;
    e.values[2] = c;
    e.values[3] = d;
    return true;
}

const QueryList::Entry &QueryList::entry(int number) const {
    static const Entry kUnwritten;
    // For number 0 the index wraps to the largest size_t, so the number >= 1 test is what sends it
    // to kUnwritten.
    const size_t index = static_cast<size_t>(number - 1);
    return number >= 1 && index < entries_.size() ? entries_[index] : kUnwritten;
}

QueryList &queryListOf(vm::Machine &m) {
    // The first call stores a new list in the machine's families, and later calls return that same
    // list.
    if (QueryList *list = m.families.get<QueryList>())
        return *list;
    return m.families.put(std::make_unique<QueryList>());
}

void registerQueryListCommands(vm::Machine &m) {
    vm::registerCommands(m, kQueryListCommands);
    m.runStartHooks.push_back([](vm::Machine &m) { queryListOf(m).clear(); });
}

void installQueryList(vm::FamilyHost &host) {
    registerQueryListCommands(host.machine());
}

} // namespace services
