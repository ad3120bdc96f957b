/*
 * Carries out the exact overlap and push-out tests declared in the header on 64-bit vectors.
 * Axis-aligned boxes are compared axis by axis with strict inequalities. Oriented boxes, and a box
 * against a triangle, are projected onto candidate separating axes, and an axis too short to
 * normalise is skipped rather than turned into a NaN. The push functions use the same overlap
 * tests, then take a signed clearing distance for each candidate axis and keep the shortest.
 */
#include "engine3d/collision/geometry.h"

#include <algorithm>
#include <initializer_list>

namespace engine3d::collision {
namespace {

// Axes shorter than this (relative to the lengths they are made from) have no direction.
constexpr double kNoDirection = 1e-12;

// Normalises v, or gives the zero vector when its length is not above kNoDirection times the
// larger of scale and 1; a NaN length fails the comparison and also gives zero. With scale 1, a
// length of 1e-13 gives zero and a length of 1e-11 gives a unit vector.
DVec3 unitOrZero(const DVec3 &v, double scale) {
    const double length = v.length();
    if (!(length > kNoDirection * std::max(scale, 1.0)))
        return {};
    return v * (1.0 / length);
}

double absDot(const DVec3 &a, const DVec3 &b) {
    return std::fabs(a.dot(b));
}

} // namespace

bool hasArea(const DVec3 &a, const DVec3 &b, const DVec3 &c) {
    if (!a.finite() || !b.finite() || !c.finite())
        return false;
    const DVec3 ab = b - a, ac = c - a, bc = c - b;
    const double longest = std::max({ab.dot(ab), ac.dot(ac), bc.dot(bc)});
    // The doubled area is measured against the squared longest edge, so the test does not depend
    // on the triangle's size. Legs 1 and 1 give 1 against 2e-12 and pass; three points on one line
    // give a zero cross product and fail.
    const double doubledArea = ab.cross(ac).length();
    return longest > 0 && doubledArea > kNoDirection * longest;
}

Aabb Aabb::ordered(const DVec3 &a, const DVec3 &b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
            {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}};
}

// The comparisons are strict, so boxes sharing a face fail, and a NaN coordinate fails too.
bool overlapStrictly(const Aabb &a, const Aabb &b) {
    for (int k = 0; k < 3; ++k)
        if (!(a.min[k] < b.max[k] && b.min[k] < a.max[k]))
            return false;
    return true;
}

DVec3 separation(const Aabb &a, const Aabb &b) {
    DVec3 best;
    if (!overlapStrictly(a, b))
        return best;
    double shortest = -1;
    for (int k = 0; k < 3; ++k) {
        // up moves a so its min sits on b's max, and down moves it so its max sits on b's min.
        // With a spanning 0..2 and b spanning 1..3, up is 3 and down is 1, so the push on that
        // axis is -1. The strict < below keeps the earlier axis on a tie.
        const double up = b.max[k] - a.min[k], down = a.max[k] - b.min[k];
        const double push = up <= down ? up : -down;
        if (shortest < 0 || std::fabs(push) < shortest) {
            shortest = std::fabs(push);
            best = {};
            best[k] = push;
        }
    }
    return best;
}

bool overlapStrictly(const OrientedBox &a, const OrientedBox &b) {
    for (const OrientedBox *box : {&a, &b})
        if (!box->centre.finite() || !box->half.finite() || !box->axes[0].finite() || !box->axes[1].finite() ||
            !box->axes[2].finite())
            return false;
    const DVec3 between = b.centre - a.centre;
    const auto separates = [&](const DVec3 &axis) {
        // Parallel edges give zero cross products; they are skipped rather than counted as
        // separating.
        if (axis == DVec3{})
            return false;
        double reach = 0;
        for (int k = 0; k < 3; ++k)
            reach += a.half[k] * absDot(a.axes[k], axis) + b.half[k] * absDot(b.axes[k], axis);
        // Because of >=, a zero gap separates, so boxes that touch do not overlap.
        return absDot(between, axis) >= reach;
    };
    for (int k = 0; k < 3; ++k)
        if (separates(unitOrZero(a.axes[k], 1)) || separates(unitOrZero(b.axes[k], 1)))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(unitOrZero(a.axes[i].cross(b.axes[j]), 1)))
                return false;
    return true;
}

bool pushOutOfBox(const Aabb &box, const Aabb &before, const Aabb &obstacle, DVec3 &push) {
    push = {};
    if (!overlapStrictly(box, obstacle))
        return false;
    double bestEntry = -1, bestAny = -1;
    DVec3 entry, any;
    for (int k = 0; k < 3; ++k) {
        const double down = obstacle.min[k] - box.max[k], up = obstacle.max[k] - box.min[k];
        double way = 0;
        // Only an axis on which the box lay wholly outside the obstacle before moving can be an
        // entry face. Under strict overlap down is negative and up is positive, so way stays 0
        // only when neither side applies.
        if (before.max[k] <= obstacle.min[k])
            way = down;
        else if (before.min[k] >= obstacle.max[k])
            way = up;
        if (way != 0 && (bestEntry < 0 || std::fabs(way) < bestEntry)) {
            bestEntry = std::fabs(way);
            entry = {};
            entry[k] = way;
        }
        // On a tie the upward push wins.
        const double shorter = std::fabs(down) < up ? down : up;
        if (bestAny < 0 || std::fabs(shorter) < bestAny) {
            bestAny = std::fabs(shorter);
            any = {};
            any[k] = shorter;
        }
    }
    push = bestEntry >= 0 ? entry : any;
    return true;
}

bool pushOutOfTriangle(const Aabb &box, const Aabb &before, const Triangle &t, DVec3 &push) {
    push = {};
    if (!hasArea(t.a, t.b, t.c))
        return false;
    const DVec3 centre = box.centre(), half = (box.max - box.min) * 0.5, from = before.centre();
    const DVec3 edges[3] = {t.b - t.a, t.c - t.b, t.a - t.c};
    const DVec3 unitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double scale = std::max({edges[0].length(), edges[1].length(), edges[2].length()});
    DVec3 axes[13];
    int count = 0;
    // The normal is tested against scale squared because the cross product of two edges grows with
    // the square of their length. The nine axis-edge crosses grow with length only.
    axes[count++] = unitOrZero(edges[0].cross(edges[1]), scale * scale);
    for (const DVec3 &axis : unitAxes)
        axes[count++] = axis;
    for (const DVec3 &axis : unitAxes)
        for (const DVec3 &edge : edges)
            axes[count++] = unitOrZero(axis.cross(edge), scale);
    double shortest = -1;
    for (const DVec3 &axis : axes) {
        if (axis == DVec3{})
            continue;
        const double reach = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        const double boxLow = centre.dot(axis) - reach, boxHigh = centre.dot(axis) + reach;
        const double pa = t.a.dot(axis), pb = t.b.dot(axis), pc = t.c.dot(axis);
        const double triLow = std::min({pa, pb, pc}), triHigh = std::max({pa, pb, pc});
        if (!(boxLow < triHigh && triLow < boxHigh)) {
            push = {};
            return false;
        }
        // The side is judged by where the box's centre was before it moved. amount is positive
        // when the box goes back past the triangle's high end and negative when it goes past the
        // low end.
        const bool cameFromAbove = from.dot(axis) >= (triLow + triHigh) / 2;
        const double amount = cameFromAbove ? triHigh - boxLow : triLow - boxHigh;
        if (shortest < 0 || std::fabs(amount) < shortest) {
            shortest = std::fabs(amount);
            push = axis * amount;
        }
    }
    // The three unit axes are never skipped, so a box that gets this far always has a push.
    return shortest >= 0;
}

} // namespace engine3d::collision
