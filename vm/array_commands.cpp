// Arrays of one to five dimensions: create, release, store an element, read an element, and the
// ReferenceTable through which a later store into the read's temporary reaches the element.
//
// Only the linear index is checked (0 <= index < total); a subscript outside its own dimension is
// accepted while the linear index stays inside the array. The index is computed in 32-bit
// two's-complement arithmetic, so a wild subscript can only ever land inside the array or be refused.
#include <cstdlib>

#include "vm/array_access.h"
#include "vm/core_families.h"
#include "vm/core_ops.h"
#include "vm/core_support.h"

namespace vm {
namespace {

// Refused with error 101 beyond this: a 32-bit program could never have held more, and the request
// would only exhaust memory.
constexpr int64_t kMaxArrayElements = int64_t{1} << 28;

// Strings are stored as one pointer per element; integers and reals both take a 32-bit word, so
// sizeof(int32_t) also serves the float elements.
template <ArrayKind Kind> constexpr size_t elementSize() {
    return Kind == ArrayKind::String ? sizeof(char *) : sizeof(int32_t);
}

// Operands are the array variable and K cells holding the highest subscript of each dimension,
// hence the step of 1 + K. Each dimension gets that value plus one elements, so subscripts 3 and 4
// give sizes 4 and 5 and a total of 20.
template <ArrayKind Kind, int K> void createArray(Machine &m) {
    const Op *p = m.pc;
    ArrayEntry *a = arrayOf(m, p[0].cell);
    int32_t sizes[5] = {0, 0, 0, 0, 0};
    int64_t total = 1;
    // A cell that is no variable has no ArrayTable entry, which makes the command fail as if
    // memory ran out.
    bool fits = a != nullptr;
    for (int j = 0; j < K && fits; ++j) {
        const int64_t size = int64_t{p[1 + j].cell->i} + 1;
        // A highest subscript below -1 refuses the array; -1 gives a dimension of 0 elements and a
        // total of 0.
        if (size < 0)
            fits = false;
        total *= size;
        // Checked after each multiplication, so the 64-bit product stays small: each factor is at
        // most 2^31 and the running total is at most 2^28 before any further factor is multiplied
        // in.
        if (total > kMaxArrayElements)
            fits = false;
        sizes[j] = static_cast<int32_t>(size);
    }
    // calloc zero-fills the elements, and an empty array still gets one element of storage so that
    // a null result can only mean failure.
    void *storage = fits ? std::calloc(total > 0 ? static_cast<size_t>(total) : 1, elementSize<Kind>()) : nullptr;
    if (storage == nullptr) {
        raise(m, kNotEnoughMemory); // the old array, if any, stays as it was
        m.pc = p + 1 + K;
        return;
    }
    // Released only here, after allocation succeeded; the entry then takes the new storage, kind,
    // sizes and total, with unused dimensions left 0.
    releaseArray(*a);
    a->storage = storage;
    a->kind = Kind;
    for (int j = 0; j < 5; ++j)
        a->sizes[j] = sizes[j];
    a->total = static_cast<int32_t>(total);
    if constexpr (Kind == ArrayKind::String)
        freeString(*p[0].cell); // elements start as no string
    m.pc = p + 1 + K;
}

// Frees the array's storage if the cell is a variable, then clears the cell itself to the empty
// string or 0 even when it is no variable.
template <ArrayKind Kind> void releaseArrayCommand(Machine &m) {
    Cell &v = *m.pc[0].cell;
    if (ArrayEntry *a = arrayOf(m, &v))
        releaseArray(*a);
    if constexpr (Kind == ArrayKind::String) {
        setString(v, "", 0);
    } else {
        v.i = 0;
    }
    m.pc += 1;
}

using core::inside;
using core::linearIndex;
using core::recordReference;

// 571-575: v, i1 ... ik, x — a copy of the string; a variable that is no string array ignores it.
template <int K> void storeString(Machine &m) {
    // Operand layout: the variable, K subscripts, then the value cell, hence the step of 2 + K.
    const Op *p = m.pc;
    ArrayEntry *a = arrayOf(m, p[0].cell);
    // A variable of another kind, or no variable at all, is skipped silently, but the operands are
    // still stepped over.
    if (a != nullptr && a->kind == ArrayKind::String) {
        const uint32_t index = linearIndex<K>(*a, p + 1);
        if (!inside(*a, index)) {
            raise(m, core::kIndexOutsideArray);
        } else {
            char *&element = static_cast<char **>(a->storage)[index];
            const char *s = text(*p[1 + K].cell);
            // The copy is made before the old element is deleted, so the source is still readable
            // if it is that element's own text.
            char *copy = newString(s, core::cappedLength(s));
            deleteString(element);
            element = copy;
        }
    }
    m.pc = p + 2 + K;
}

// 671-675: d, v, i1 ... ik — a copy of the element (no string reads as the empty string).
template <int K> void readString(Machine &m) {
    // Operand layout: the destination, the array variable, then K subscripts.
    const Op *p = m.pc;
    Cell &d = *p[0].cell;
    ArrayEntry *a = arrayOf(m, p[1].cell);
    // When there is no string array, the destination becomes empty and its reference is cleared,
    // so a later store into it cannot reach an element read earlier.
    if (a == nullptr || a->kind != ArrayKind::String) {
        setString(d, "", 0);
        recordReference(m, &d, nullptr, 0);
    } else {
        const uint32_t index = linearIndex<K>(*a, p + 2);
        if (!inside(*a, index)) {
            // An index outside the array raises the error and leaves the destination's value and
            // recorded reference as they were.
            raise(m, core::kIndexOutsideArray);
        } else {
            const char *element = static_cast<char **>(a->storage)[index];
            if (element == nullptr)
                element = "";
            setString(d, element, core::cappedLength(element));
            // Recording the array and linear index lets storeStringResult later write through this
            // temporary into the same element.
            recordReference(m, &d, a, index);
        }
    }
    m.pc = p + 2 + K;
}

template <ArrayKind Kind> void *referencedElement(Machine &m, const Cell *temp) {
    // Only cells numbered below kIntVarBase have ReferenceTable entries; a negative cell number
    // turns into a huge unsigned value and is refused by the same test.
    const unsigned cell = static_cast<unsigned>(cellIndex(m, temp));
    if (cell >= static_cast<unsigned>(kIntVarBase))
        return nullptr;
    const ElementRef &r = m.refs[cell];
    // Slot 3 names arrays[2]; the bound test below refuses both slot 0 and slots past the table.
    unsigned index = r.arraySlot - 1u; // slot 0 (none) wraps past the table
    if (index >= static_cast<unsigned>(kVariableCellCount))
        return nullptr;
    ArrayEntry &a = m.arrays[index];
    // Kind and bounds are checked now rather than at read time, which refuses an element whose
    // array was since recreated smaller or with another kind.
    if (a.kind != Kind || !inside(a, static_cast<uint32_t>(r.element)))
        return nullptr;
    // The byte offset is element times element size, so element 5 of a string array lies 5 *
    // sizeof(char *) bytes in.
    return static_cast<char *>(a.storage) + static_cast<size_t>(r.element) * elementSize<Kind>();
}

using K = ArrayKind;

// In each group of five, the last digit gives the number of dimensions or subscripts; 576 to 580
// store an integer into a real element, and only string stores and reads have their own handlers
// rather than the shared core steps.
constexpr CommandEntry kArrayCommands[] = {
    {501, &createArray<K::Int, 1>, "create an integer array of 1 dimension"},
    {502, &createArray<K::Int, 2>, "create an integer array of 2 dimensions"},
    {503, &createArray<K::Int, 3>, "create an integer array of 3 dimensions"},
    {504, &createArray<K::Int, 4>, "create an integer array of 4 dimensions"},
    {505, &createArray<K::Int, 5>, "create an integer array of 5 dimensions"},
    {506, &releaseArrayCommand<K::Int>, "release an integer array"},
    {511, &createArray<K::Real, 1>, "create a real array of 1 dimension"},
    {512, &createArray<K::Real, 2>, "create a real array of 2 dimensions"},
    {513, &createArray<K::Real, 3>, "create a real array of 3 dimensions"},
    {514, &createArray<K::Real, 4>, "create a real array of 4 dimensions"},
    {515, &createArray<K::Real, 5>, "create a real array of 5 dimensions"},
    {516, &releaseArrayCommand<K::Real>, "release a real array"},
    {521, &createArray<K::String, 1>, "create a string array of 1 dimension"},
    {522, &createArray<K::String, 2>, "create a string array of 2 dimensions"},
    {523, &createArray<K::String, 3>, "create a string array of 3 dimensions"},
    {524, &createArray<K::String, 4>, "create a string array of 4 dimensions"},
    {525, &createArray<K::String, 5>, "create a string array of 5 dimensions"},
    {526, &releaseArrayCommand<K::String>, "release a string array"},
    {561, &core::stepHandler<core::storeNumber<K::Int, false, 1>>, "store an integer element (1 subscript)"},
    {562, &core::stepHandler<core::storeNumber<K::Int, false, 2>>, "store an integer element (2 subscripts)"},
    {563, &core::stepHandler<core::storeNumber<K::Int, false, 3>>, "store an integer element (3 subscripts)"},
    {564, &core::stepHandler<core::storeNumber<K::Int, false, 4>>, "store an integer element (4 subscripts)"},
    {565, &core::stepHandler<core::storeNumber<K::Int, false, 5>>, "store an integer element (5 subscripts)"},
    {566, &core::stepHandler<core::storeNumber<K::Real, false, 1>>, "store a real element (1 subscript)"},
    {567, &core::stepHandler<core::storeNumber<K::Real, false, 2>>, "store a real element (2 subscripts)"},
    {568, &core::stepHandler<core::storeNumber<K::Real, false, 3>>, "store a real element (3 subscripts)"},
    {569, &core::stepHandler<core::storeNumber<K::Real, false, 4>>, "store a real element (4 subscripts)"},
    {570, &core::stepHandler<core::storeNumber<K::Real, false, 5>>, "store a real element (5 subscripts)"},
    {571, &storeString<1>, "store a string element (1 subscript)"},
    {572, &storeString<2>, "store a string element (2 subscripts)"},
    {573, &storeString<3>, "store a string element (3 subscripts)"},
    {574, &storeString<4>, "store a string element (4 subscripts)"},
    {575, &storeString<5>, "store a string element (5 subscripts)"},
    {576, &core::stepHandler<core::storeNumber<K::Real, true, 1>>,
     "store an integer into a real element (1 subscript)"},
    {577, &core::stepHandler<core::storeNumber<K::Real, true, 2>>,
     "store an integer into a real element (2 subscripts)"},
    {578, &core::stepHandler<core::storeNumber<K::Real, true, 3>>,
     "store an integer into a real element (3 subscripts)"},
    {579, &core::stepHandler<core::storeNumber<K::Real, true, 4>>,
     "store an integer into a real element (4 subscripts)"},
    {580, &core::stepHandler<core::storeNumber<K::Real, true, 5>>,
     "store an integer into a real element (5 subscripts)"},
    {661, &core::stepHandler<core::readNumber<K::Int, 1>>, "read an integer element (1 subscript)"},
    {662, &core::stepHandler<core::readNumber<K::Int, 2>>, "read an integer element (2 subscripts)"},
    {663, &core::stepHandler<core::readNumber<K::Int, 3>>, "read an integer element (3 subscripts)"},
    {664, &core::stepHandler<core::readNumber<K::Int, 4>>, "read an integer element (4 subscripts)"},
    {665, &core::stepHandler<core::readNumber<K::Int, 5>>, "read an integer element (5 subscripts)"},
    {666, &core::stepHandler<core::readNumber<K::Real, 1>>, "read a real element (1 subscript)"},
    {667, &core::stepHandler<core::readNumber<K::Real, 2>>, "read a real element (2 subscripts)"},
    {668, &core::stepHandler<core::readNumber<K::Real, 3>>, "read a real element (3 subscripts)"},
    {669, &core::stepHandler<core::readNumber<K::Real, 4>>, "read a real element (4 subscripts)"},
    {670, &core::stepHandler<core::readNumber<K::Real, 5>>, "read a real element (5 subscripts)"},
    {671, &readString<1>, "read a string element (1 subscript)"},
    {672, &readString<2>, "read a string element (2 subscripts)"},
    {673, &readString<3>, "read a string element (3 subscripts)"},
    {674, &readString<4>, "read a string element (4 subscripts)"},
    {675, &readString<5>, "read a string element (5 subscripts)"},
};

} // namespace

// Typed views of referencedElement; each returns nullptr unless the element's array currently has
// that kind.
int32_t *referencedInt(Machine &m, const Cell *temp) {
    return static_cast<int32_t *>(referencedElement<K::Int>(m, temp));
}
float *referencedReal(Machine &m, const Cell *temp) {
    return static_cast<float *>(referencedElement<K::Real>(m, temp));
}
char **referencedString(Machine &m, const Cell *temp) {
    return static_cast<char **>(referencedElement<K::String>(m, temp));
}

// A temporary that no element read filled keeps the value itself, so nothing is written at random.
void storeIntResult(Machine &m, Cell *d, int32_t value) {
    // An integer variable takes the value; an integer temporary writes through its recorded
    // element, updating the array rather than the temporary.
    const int cell = cellIndex(m, d);
    if (core::isIntVariable(cell)) {
        d->i = value;
    } else if (core::isIntTemp(cell)) {
        int32_t *element = referencedInt(m, d);
        (element ? *element : d->i) = value;
    } else {
        d->i = 0;
    }
}

// Same rule as storeIntResult for reals; a cell that fits neither branch has its integer word
// zeroed.
void storeRealResult(Machine &m, Cell *d, float value) {
    const int cell = cellIndex(m, d);
    if (core::isRealVariable(cell)) {
        d->f = value;
    } else if (core::isRealTemp(cell)) {
        float *element = referencedReal(m, d);
        (element ? *element : d->f) = value;
    } else {
        d->i = 0;
    }
}

void storeStringResult(Machine &m, Cell *d, const char *data, size_t length) {
    // Capped before any branch, so a 300-character result is stored as its first kMaxStringLength
    // characters in a variable, an element or a temporary alike.
    if (length > static_cast<size_t>(kMaxStringLength))
        length = kMaxStringLength;
    const int cell = cellIndex(m, d);
    if (core::isStringVariable(cell)) {
        setString(*d, data, length);
    } else if (core::isStringTemp(cell)) {
        if (char **element = referencedString(m, d)) {
            // The new copy is made first, then the old element string is deleted and replaced; the
            // temporary itself keeps its previous text.
            char *copy = newString(data, length);
            deleteString(*element);
            *element = copy;
        } else {
            setString(*d, data, length);
        }
    } else if (d->s != nullptr) {
        setString(*d, "", 0); // only cells that hold strings; a number cell is left alone
    }
}

// Registers each code of kArrayCommands with its handler on the machine.
void registerArrayCommands(Machine &m) {
    registerCommands(m, kArrayCommands);
}

} // namespace vm
