// The default joystick's queries, the list of attached controllers and the choice of the control
// device (the controller whose force feedback the effect commands drive).
#include "input/input_families.h"
#include "input/input_force.h"
#include "input/input_state.h"
#include "services/query_list.h"
#include "vm/machine.h"

namespace display {
namespace {

// Raised by setControlDevice both when the platform has no controllers and when no attached
// controller has the asked name.
constexpr int kErrorNoSuchController = 4001;
constexpr int kErrorNoControlDevice = 4002;

// The result cell is taken from operand 0 and the program counter moves past it before reading.
// freshInput re-reads the devices first when the refresh flag is set. Without input state the
// answer is 0. These queries read the default joystick, never the control device.
template <int (*Read)(const JoystickState &)> void joystickQuery(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const InputState *s = freshInput(m);
    result.i = s ? Read(s->joystick) : 0;
}

template <int Axis> int axis(const JoystickState &j) {
    return j.axes[Axis];
}
// Only the sign is tested, so an axis value of -1 already makes the up query on y answer 1.
template <int Axis> int negative(const JoystickState &j) {
    return j.axes[Axis] < 0 ? 1 : 0;
}
template <int Axis> int positive(const JoystickState &j) {
    return j.axes[Axis] > 0 ? 1 : 0;
}
// Buttons are stored as 0x80 while down; the query turns any nonzero value into 1.
template <int Button> int button(const JoystickState &j) {
    return j.buttons[Button] ? 1 : 0;
}
template <int Hat> int hat(const JoystickState &j) {
    return j.hats[Hat];
}

// 4536 result, button: 1 while that button (0 to 31) is down.
void joystickButton(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int32_t number = m.pc[1].cell->i;
    m.pc += 2;
    const InputState *s = freshInput(m);
    // A negative or too large button number answers 0, with no error raised, and is never used as
    // an index.
    result.i = s && number >= 0 && number < platform::kControllerButtons && s->joystick.buttons[number] ? 1 : 0;
}

// 4540 result, hat: hat 0 to 3 in hundredths of a degree; -1 centred or for other numbers.
void joystickHatAngle(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    const int32_t number = m.pc[1].cell->i;
    m.pc += 2;
    const InputState *s = freshInput(m);
    // Out-of-range hat numbers, and a missing input state, give -1, the same value as a centred
    // hat.
    result.i = s && number >= 0 && number < platform::kControllerHats ? s->joystick.hats[number] : -1;
}

// 4001: every attached joystick, then every other game device; value a is 1 for force feedback.
void listControlDevices(vm::Machine &m) {
    services::QueryList &list = services::queryListOf(m);
    list.begin(true, true);
    InputState *s = inputOf(m);
    platform::Controllers *controllers = s ? controllersOf(*s) : nullptr;
    if (controllers) {
        // Refreshes the platform's controller list so newly attached devices are listed.
        controllers->update();
        const auto attached = controllers->attached();
        // Matching is by name, so a device is marked 1 when any attached device of the same name
        // has force feedback.
        auto hasForce = [&](const std::string &name) {
            for (const auto &c : attached)
                if (c.forceFeedback && c.name == name)
                    return true;
            return false;
        };
        // Two passes put the non-generic devices first and the generic ones after, each device
        // exactly once.
        for (bool generic : {false, true})
            for (const auto &c : attached)
                if (c.generic == generic)
                    list.add(c.name, hasForce(c.name) ? 1 : 0);
    }
    // The list is marked filled even when there are no controllers, leaving it empty.
    list.setFilled(true);
}

// 4002 name: a force-feedback controller of that name when there is one, otherwise any controller
// of that name. A name that matches nothing keeps the device selected before.
void setControlDevice(vm::Machine &m) {
    const std::string name = vm::text(*m.pc[0].cell);
    m.pc += 1;
    InputState *s = inputOf(m);
    platform::Controllers *controllers = s ? controllersOf(*s) : nullptr;
    if (!controllers)
        return vm::raise(m, kErrorNoSuchController);
    controllers->update();
    const platform::ControllerInfo *found = nullptr;
    const auto attached = controllers->attached();
    // The first pass accepts only force-feedback devices and the second any device; `!found` keeps
    // the first match. With two devices named "Pad" where only the second has force feedback, the
    // second is chosen.
    for (bool wantForce : {true, false})
        for (const auto &c : attached)
            if (!found && c.name == name && (c.forceFeedback || !wantForce))
                found = &c;
    if (!found)
        return vm::raise(m, kErrorNoSuchController);
    // The old device's effects are stopped and released before the id changes, so its effect
    // handles are not used on the new device.
    releaseControlDevice(*s);
    s->controlId = found->id;
    s->controlName = found->name;
    // Each newly selected device starts with auto-centre off; commands 4112 and 4113 change it
    // later.
    controllers->setAutoCentre(found->id, false);
    // Without force feedback the effect commands raise 4101 for this device.
    s->forceReady = found->forceFeedback;
    if (s->forceReady)
        createAllEffects(*s);
    pollInput(*s, m); // its state is there for the next query
}

// 4551 result: the control device's name.
void controlDeviceName(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const InputState *s = inputOf(m);
    // An empty name means no device was ever selected. The result is set to an empty string before
    // the error, so the cell still holds a defined value.
    if (!s || s->controlName.empty()) {
        vm::setString(result, "", 0);
        return vm::raise(m, kErrorNoControlDevice);
    }
    vm::setString(result, s->controlName);
}

// 4552 to 4554 result
template <int Axis> void controlAxis(vm::Machine &m) {
    vm::Cell &result = *m.pc[0].cell;
    m.pc += 1;
    const InputState *s = freshInput(m);
    // Reads the selected control device's state, not the default joystick's; without input state
    // the answer is 0.
    result.i = s ? s->control.axes[Axis] : 0;
}

// Codes 4536 and 4540 take a button or hat number as an operand; every other joystick query reads
// a fixed axis, button or hat chosen by its template argument.
constexpr vm::CommandEntry kJoystickCommands[] = {
    {4521, &joystickQuery<&negative<kAxisY>>, "1 while the joystick points up"},
    {4522, &joystickQuery<&positive<kAxisY>>, "1 while the joystick points down"},
    {4523, &joystickQuery<&negative<kAxisX>>, "1 while the joystick points left"},
    {4524, &joystickQuery<&positive<kAxisX>>, "1 while the joystick points right"},
    {4525, &joystickQuery<&button<0>>, "1 while joystick button 0 is down"},
    {4526, &joystickQuery<&button<1>>, "1 while joystick button 1 is down"},
    {4527, &joystickQuery<&button<2>>, "1 while joystick button 2 is down"},
    {4528, &joystickQuery<&button<3>>, "1 while joystick button 3 is down"},
    {4529, &joystickQuery<&axis<kAxisX>>, "joystick x"},
    {4530, &joystickQuery<&axis<kAxisY>>, "joystick y"},
    {4531, &joystickQuery<&axis<kAxisZ>>, "joystick z"},
    {4532, &joystickQuery<&axis<kSlider0>>, "joystick slider 0"},
    {4533, &joystickQuery<&axis<kSlider1>>, "joystick slider 1"},
    {4534, &joystickQuery<&hat<0>>, "joystick hat 0"},
    {4535, &joystickQuery<&hat<1>>, "joystick hat 1"},
    {4536, &joystickButton, "1 while a joystick button is down"},
    {4537, &joystickQuery<&axis<kAxisRotationX>>, "joystick rotation x"},
    {4538, &joystickQuery<&axis<kAxisRotationY>>, "joystick rotation y"},
    {4539, &joystickQuery<&axis<kAxisRotationZ>>, "joystick rotation z"},
    {4540, &joystickHatAngle, "a joystick hat's angle"},
    {4001, &listControlDevices, "fill the query list with the game controllers"},
    {4002, &setControlDevice, "select the control device by name"},
    {4551, &controlDeviceName, "the control device's name"},
    {4552, &controlAxis<kAxisX>, "control device x"},
    {4553, &controlAxis<kAxisY>, "control device y"},
    {4554, &controlAxis<kAxisZ>, "control device z"},
};

} // namespace

void registerJoystickCommands(vm::Machine &m) {
    vm::registerCommands(m, kJoystickCommands);
}

} // namespace display
