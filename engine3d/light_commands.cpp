// The light table: making and deleting lights, their kind (point, spot, directional), position,
// direction, colour, range and visibility, and the light queries. The render pass sends every
// light to the device at the start of each frame, so a command only changes the record.
#include <cmath>

#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"

namespace engine3d {
namespace {

// kBadLight is a number outside 0..65535 (or 0 for making), kLightExists is making a light twice,
// kNoLight is an unused number, and kLightZeroStays is deleting light 0.
enum LightError { kBadLight = 7301, kLightExists = 7302, kNoLight = 7303, kLightZeroStays = 7305 };
constexpr int kMaxLightNumber = 65535;
enum LightType { kPoint = 1, kSpot = 2, kDirectional = 3 };

bool validLight(int number) {
    return number >= 0 && number <= kMaxLightNumber;
}

// The slot of an existing light, -1 when none (light 0 always exists).
int32_t lightSlot(const Scene &s, int number) {
    if (!validLight(number))
        return -1;
    // Light 0 may sit in slot 0; any other number mapped to 0 or below has no light. The slot must
    // also be in use.
    const int32_t slot = s.lightMap[size_t(number)];
    if (number != 0 && slot <= 0)
        return -1;
    return s.lights.isUsed(slot) ? slot : -1;
}

// The record of an existing light, after 7301 (out of range) or 7303 (no such light): nullptr.
LightRecord *existingLight(Scene &s, int number) {
    if (!validLight(number)) {
        vm::raise(s.machine, kBadLight);
        return nullptr;
    }
    const int32_t slot = lightSlot(s, number);
    if (slot < 0) {
        vm::raise(s.machine, kNoLight);
        return nullptr;
    }
    return &s.lights[slot];
}

// The direction divided by the sum of its absolute components (as the system stores directions);
// false for a direction of no length, which is left as it was.
bool directionFrom(const Vec3 &v, Vec3 &out) {
    // Example: (3, 0, -1) has sum 4 and becomes (0.75, 0, -0.25). The test !(sum > 0) also rejects
    // NaN.
    const float sum = std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
    if (!(sum > 0) || !std::isfinite(sum))
        return false;
    out = v * (1.0f / sum);
    return true;
}

// n: a white point light at the origin.
void makeLight(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (!s)
        return;
    const int number = op.integer(0);
    // Light 0 can never be made; only numbers 1..65535 can.
    if (number < 1 || number > kMaxLightNumber) {
        vm::raise(m, kBadLight);
        return;
    }
    if (lightSlot(*s, number) >= 0) {
        vm::raise(m, kLightExists);
        return;
    }
    const int32_t slot = s->lights.allocate();
    // A slot of 0 or less counts as failure, because lightSlot treats a nonzero number mapped to
    // slot 0 as absent.
    if (slot <= 0) {
        vm::raise(m, kNoMemory);
        return;
    }
    LightRecord &l = s->lights[slot];
    l.inUse = 1;
    l.light = LightParameters{};
    l.light.type = kPoint;
    s->lightMap.set(size_t(number), slot);
    s->sceneDirty = true;
}

void deleteLight(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    // Existence is checked first, so 7301 or 7303 takes precedence over 7305 for light 0.
    if (!s || !existingLight(*s, op.integer(0)))
        return;
    if (op.integer(0) == 0) {
        vm::raise(m, kLightZeroStays);
        return;
    }
    s->lights.free(lightSlot(*s, op.integer(0)));
    s->lightMap.set(size_t(op.integer(0)), 0);
    s->sceneDirty = true;
}

enum class Setting { PointAt, Spot, Directional, Position, Rotate, Aim, Colour, RedGreenBlue, Range };

// Counts include the light number: three coordinates, two cone angles, or one value.
constexpr int operandCount(Setting setting) {
    switch (setting) {
    case Setting::Spot:
        return 3;
    case Setting::Colour:
    case Setting::Range:
        return 2;
    default:
        return 4;
    }
}

template <Setting kSetting> void setLight(vm::Machine &m) {
    Operands op(m, operandCount(kSetting));
    Scene *s = sceneOf(m);
    LightRecord *record = s ? existingLight(*s, op.integer(0)) : nullptr;
    if (!record)
        return;
    LightParameters &l = record->light;
    // v takes the reals at positions 1..3, with 0 for any the setting lacks.
    const Vec3 v{op.real(1), operandCount(kSetting) > 2 ? op.real(2) : 0.0f,
                 operandCount(kSetting) > 3 ? op.real(3) : 0.0f};
    switch (kSetting) {
    case Setting::PointAt:
        l.type = kPoint;
        l.position = v;
        break;
    case Setting::Spot:
        l.type = kSpot;
        // Angles arrive in degrees and are stored in radians.
        l.innerAngle = op.real(1) * kDegreesToRadians;
        l.outerAngle = op.real(2) * kDegreesToRadians;
        break;
    case Setting::Directional:
        l.type = kDirectional;
        // A zero-length vector leaves the old direction, but the type still becomes directional.
        directionFrom(v, l.direction);
        break;
    case Setting::Position:
        // A directional light ignores the position.
        if (l.type == kPoint || l.type == kSpot)
            l.position = v;
        break;
    case Setting::Rotate:
        if (l.type == kSpot || l.type == kDirectional) {
            const Vec3 a = v * kDegreesToRadians;
            // +z is turned by the Euler angles. followsMatrix is cleared, so the light stops
            // taking an object's free orientation.
            l.direction = transformDirection({0, 0, 1}, eulerRotation(a.x, a.y, a.z, 1));
            record->followsMatrix = 0;
        }
        break;
    case Setting::Aim:
        // Aim works for any type. A target equal to the position leaves the direction as it was.
        directionFrom(v - l.position, l.direction);
        record->followsMatrix = 0;
        break;
    case Setting::Colour: {
        // The colour is read as 0xRRGGBB, each byte scaled to 0..1.
        const uint32_t rgb = uint32_t(op.integer(1));
        l.red = float((rgb >> 16) & 255) / 255.0f;
        l.green = float((rgb >> 8) & 255) / 255.0f;
        l.blue = float(rgb & 255) / 255.0f;
        break;
    }
    case Setting::RedGreenBlue:
        // Each component is divided by 255 with no clamping.
        l.red = float(op.integer(1)) / 255.0f;
        l.green = float(op.integer(2)) / 255.0f;
        l.blue = float(op.integer(3)) / 255.0f;
        break;
    case Setting::Range:
        l.range = op.real(1);
        break;
    }
    // The scene is marked dirty even when a setting was ignored for the light's type.
    s->sceneDirty = true;
}

template <bool kOn> void showLight(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    if (LightRecord *l = s ? existingLight(*s, op.integer(0)) : nullptr) {
        l->light.on = kOn;
        s->sceneDirty = true;
    }
}

// n, obj: the light takes the object's position, or its orientation.
template <bool kOrientation> void lightFromObject(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    LightRecord *l = s ? existingLight(*s, op.integer(0)) : nullptr;
    // The object is looked up only after the light is found, so at most one error is raised, and l
    // is non-null whenever o is.
    const ObjectRecord *o = l ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    if (kOrientation) {
        l->light.direction = transformDirection({0, 0, 1}, s->rotationOf(*o));
        l->followsMatrix = o->freeOrientation;
        // Without a free orientation, the identity is stored.
        l->orientation = o->freeOrientation ? o->orientation : Matrix::identity();
    } else {
        const display::RenderItem &r = s->itemOf(*o);
        l->light.position = {r.positionX, r.positionY, r.positionZ};
    }
    s->sceneDirty = true;
}

template <bool kOn> void normaliseNormals(vm::Machine &m) {
    // Only the scene flag changes; sceneDirty is not set.
    if (Scene *s = sceneOf(m))
        s->normaliseNormals = kOn;
}

// ---- queries ------------------------------------------------------------------------------------

enum class Query { Exists, Type, X, Y, Z, DirectionX, DirectionY, DirectionZ, Visible, Range };

// result, n: numbers out of range leave the result as it was; lights that do not exist give 0.
template <Query kQuery> void lightQuery(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    // An out-of-range number leaves the result cell untouched.
    if (!s || !validLight(op.integer(1)))
        return;
    const int32_t slot = lightSlot(*s, op.integer(1));
    vm::Cell &out = op.result();
    if (kQuery == Query::Exists || kQuery == Query::Type || kQuery == Query::Visible) {
        const LightParameters *l = slot >= 0 ? &s->lights[slot].light : nullptr;
        // These three queries give integers: 1 for existence, the type (1 point, 2 spot, 3
        // directional), and 1 or 0 for on.
        out.i = !l ? 0 : kQuery == Query::Exists ? 1 : kQuery == Query::Type ? l->type : l->on ? 1 : 0;
        return;
    }
    if (slot < 0) {
        out.f = 0;
        return;
    }
    const LightParameters &l = s->lights[slot].light;
    const float values[] = {l.position.x, l.position.y, l.position.z, l.direction.x, l.direction.y, l.direction.z, 0,
                            l.range};
    // The index runs X to 0 through DirectionZ to 5, and Range to 7. Entry 6 pairs with Visible,
    // which has already returned above.
    out.f = values[int(kQuery) - int(Query::X)];
}

constexpr vm::CommandEntry kLightCommands[] = {
    {7301, &makeLight, "make a light"},
    {7302, &deleteLight, "delete a light"},
    {7303, &setLight<Setting::PointAt>, "make a light a point light at a position"},
    {7304, &setLight<Setting::Spot>, "make a light a spot light with its cone"},
    {7305, &setLight<Setting::Directional>, "make a light a directional light"},
    {7306, &setLight<Setting::Position>, "position a point or spot light"},
    {7307, &setLight<Setting::Rotate>, "turn a spot or directional light"},
    {7309, &setLight<Setting::Aim>, "aim a light at a position"},
    {7313, &lightFromObject<false>, "position a light at an object"},
    {7314, &lightFromObject<true>, "give a light an object's orientation"},
    {7310, &setLight<Setting::Colour>, "colour a light"},
    {7315, &setLight<Setting::RedGreenBlue>, "colour a light from red, green and blue"},
    {7311, &showLight<false>, "switch a light off"},
    {7312, &showLight<true>, "switch a light on"},
    {7318, &setLight<Setting::Range>, "set a light's range"},
    {7316, &normaliseNormals<true>, "renormalise vertex normals"},
    {7317, &normaliseNormals<false>, "leave vertex normals as they are"},
    {7701, &lightQuery<Query::Exists>, "light exists"},
    {7702, &lightQuery<Query::Type>, "light type"},
    {7703, &lightQuery<Query::X>, "light position x"},
    {7704, &lightQuery<Query::Y>, "light position y"},
    {7705, &lightQuery<Query::Z>, "light position z"},
    {7706, &lightQuery<Query::DirectionX>, "light direction x"},
    {7707, &lightQuery<Query::DirectionY>, "light direction y"},
    {7708, &lightQuery<Query::DirectionZ>, "light direction z"},
    {7709, &lightQuery<Query::Visible>, "light visible"},
    {7710, &lightQuery<Query::Range>, "light range"},
};

} // namespace

void registerLightCommands(vm::Machine &m) {
    // This registers every entry in kLightCommands with the machine.
    vm::registerCommands(m, kLightCommands);
}

} // namespace engine3d
