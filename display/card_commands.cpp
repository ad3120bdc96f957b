// Display cards and the 3D device kind: software 3D, the card list and choice, the T&L switch and
// the video memory queries. Every change re-creates the display at the requested mode.
#include <algorithm>
#include <climits>

#include "display/display_device.h"
#include "display/display_families.h"
#include "display/query_output.h"
#include "vm/machine.h"

namespace display {
namespace {

// Codes handed to vm::raise: the warning comes from setDisplayCard, and the two errors from the
// texture and off-screen memory queries when there is no device or it has not been created.
constexpr int kWarningCardNotInUse = 9011;
constexpr int kErrorTextureMemory = 9012;
constexpr int kErrorVideoMemory = 9013;
// Card names are cut to at most this many characters, both the name setDisplayCard takes in and
// the name cardInUse hands out.
constexpr size_t kMaxCardName = 255;

// Re-creates at the width, height and depth last requested. The setters in this table do not look
// at the result of recreate.
void recreateAtRequestedMode(vm::Machine &m, DisplayDevice &d) {
    d.recreate(m, d.requestedWidth, d.requestedHeight, d.requestedDepth);
}

// Each flag and value pair gets its own handler through the member pointer, so 9001/9002 and
// 9011/9012 share this body. It takes no operand, so m.pc is not moved. Without a device nothing
// is set or re-created.
template <bool DisplayDevice::*Flag, bool Value> void setDeviceFlag(vm::Machine &m) {
    if (DisplayDevice *device = deviceOf(m)) {
        device->*Flag = Value;
        recreateAtRequestedMode(m, *device);
    }
}

// 9003: each adapter's description, no values.
void listDisplayCards(vm::Machine &m) {
    // Without a device the result is still published, with valid left false and no entries.
    QueryResult result;
    if (const DisplayDevice *device = deviceOf(m)) {
        result.valid = true;
        // Entries follow adapters() order, and the first field of each entry is left default.
        for (const Adapter &a : device->adapters())
            result.entries.push_back({{}, a.description});
    }
    publishQueryResult(m, std::move(result));
}

// 9004 name: use that card; a warning when the card in use afterwards is another one.
void setDisplayCard(vm::Machine &m) {
    // The operand is read and m.pc advanced before the device check, so the operand is used up
    // even when there is no device.
    const std::string name = std::string(vm::text(*m.pc[0].cell)).substr(0, kMaxCardName);
    m.pc += 1;
    DisplayDevice *device = deviceOf(m);
    if (!device)
        return;
    // The choice is recorded before re-creating. It stays recorded when recreate fails, and in
    // that case no warning is raised.
    device->chosenCard = name;
    if (!device->recreate(m, device->requestedWidth, device->requestedHeight, device->requestedDepth))
        return;
    // A successful re-creation whose cardName differs from the requested name raises only the
    // warning. The display stays re-created.
    if (device->cardName != name)
        vm::raise(m, kWarningCardNotInUse);
}

// 9013: nothing is resident yet that could be evicted; textures come back on their next use.
void flushVideoMemory(vm::Machine &) {}

// Byte counts above INT32_MAX are reported as INT32_MAX because the value is returned as int32_t.
// For example, 6442450944 bytes gives 2147483647.
int32_t clampedBytes(uint64_t bytes) {
    return int32_t(std::min<uint64_t>(bytes, INT32_MAX));
}

// The cell is zeroed before any check, so a missing or uncreated display leaves 0 there as well as
// raising Error.
template <uint64_t Adapter::*Memory, int Error> void memoryQuery(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    result.i = 0;
    const DisplayDevice *device = deviceOf(m);
    if (!device || !device->created)
        return vm::raise(m, Error);
    // adapterInUse is used unchecked as an index into adapters(). Once created is true, it must be
    // a valid index.
    result.i = clampedBytes(device->adapters()[size_t(device->adapterInUse)].*Memory);
}

void softwareFlag(vm::Machine &m) {
    const DisplayDevice *device = deviceOf(m);
    // With no device this reports 0 instead of raising.
    m.pc[0].cell->i = device && device->emulation ? 1 : 0;
    m.pc += 1;
}

void cardInUse(vm::Machine &m) {
    const DisplayDevice *device = deviceOf(m);
    // With no device the result is an empty string.
    const std::string name = device ? device->cardName.substr(0, kMaxCardName) : std::string();
    vm::setString(*m.pc[0].cell, name);
    m.pc += 1;
}

void transformAndLighting(vm::Machine &m) {
    const DisplayDevice *device = deviceOf(m);
    // This reads the device kind, not the tnlAllowed flag that 9011 and 9012 set.
    m.pc[0].cell->i = device && device->kind == DeviceKind::TnL ? 1 : 0;
    m.pc += 1;
}

// Command numbers paired with handlers. Note that 9011 turns hardware transform and lighting off
// and 9012 turns it on. The handlers from 9051 up write their answer into the operand cell.
constexpr vm::CommandEntry kCardCommands[] = {
    {9001, &setDeviceFlag<&DisplayDevice::emulation, true>, "software 3D on, re-create the display"},
    {9002, &setDeviceFlag<&DisplayDevice::emulation, false>, "software 3D off, re-create the display"},
    {9003, &listDisplayCards, "fill the query list with the display cards"},
    {9004, &setDisplayCard, "use the named card, re-create the display"},
    {9011, &setDeviceFlag<&DisplayDevice::tnlAllowed, false>, "no hardware transform and lighting, re-create"},
    {9012, &setDeviceFlag<&DisplayDevice::tnlAllowed, true>, "hardware transform and lighting allowed, re-create"},
    {9013, &flushVideoMemory, "evict managed textures from video memory"},
    {9051, &memoryQuery<&Adapter::textureMemory, kErrorTextureMemory>, "free texture memory in bytes"},
    {9052, &memoryQuery<&Adapter::offscreenMemory, kErrorVideoMemory>, "free off-screen video memory in bytes"},
    {9054, &softwareFlag, "1 when software 3D is on"},
    {9055, &cardInUse, "name of the card in use"},
    {9056, &transformAndLighting, "1 when the 3D device transforms and lights in hardware"},
};

} // namespace

// The whole table is registered with one call.
void registerCardCommands(vm::Machine &m) {
    vm::registerCommands(m, kCardCommands);
}

} // namespace display
