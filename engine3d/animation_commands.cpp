// Animation commands: play and loop (whole, from a frame, a range), stop, set the frame (a blend
// when not looping), speed and interpolation, appending a file's animation, recording and deleting
// keyframes, and the queries.
#include <cmath>

#include "engine3d/animation.h"
#include "engine3d/command_support.h"
#include "engine3d/engine3d_family.h"
#include "engine3d/model_files.h"

namespace engine3d {
namespace {

// Speed operands are limited to -100..100, interpolation percentages to 1..100.
constexpr int kMaxSpeed = 100, kMaxInterpolation = 100;
// A speed of 25 advances one frame per update and 100 four; -30 runs backwards by 1.2 frames. The
// speed query multiplies back and truncates.
constexpr float kSpeedDivisor = 25.0f;

// The object of an animation command: 7601 when it has no animation tracks.
ObjectRecord *animatedObject(Scene &s, int number, int32_t &slot) {
    // A null from existingObject is passed on; an object without tracks raises kNoAnimation and
    // also gives null, so callers just return on null.
    ObjectRecord *o = existingObject(s, number, &slot);
    if (o && o->tree->tracks.empty()) {
        vm::raise(s.machine, kNoAnimation);
        return nullptr;
    }
    return o;
}

// keepFrame leaves currentFrame alone, so a loop resumes from where it is and wraps to startFrame
// only after passing the end.
struct Play {
    bool looping;
    bool keepFrame;
};

// Starts playing or looping from `start` to `end` (end < 0: the last frame).
void play(Scene &s, int32_t slot, ObjectRecord &o, Play how, float start, float end) {
    AnimationState &a = o.animation;
    a.playing = true;
    a.looping = how.looping;
    a.startFrame = start;
    // A negative end stands for the whole animation, bounded by totalFrames as it is at this call.
    a.endFrame = end < 0 ? a.totalFrames : end;
    if (!how.keepFrame)
        a.currentFrame = start;
    // Any running blend is dropped so the new play poses frames directly.
    a.transition = false;
    a.transitionProgress = 0;
    // Listing the object makes updateAnimation run for it on each update.
    s.listAnimated(slot);
}

// obj [, start [, end]]: play once (frame from start) or loop (frame kept).
template <bool kLoop, int kFrames> void playObject(vm::Machine &m) {
    Operands op(m, 1 + kFrames);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    ObjectRecord *o = s ? animatedObject(*s, op.integer(0), slot) : nullptr;
    if (!o)
        return;
    // With no frame operands the range is 0 to the last frame; looping also keeps the frame, while
    // a once-play restarts at start.
    const float start = kFrames >= 1 ? op.real(1) : 0.0f;
    const float end = kFrames >= 2 ? op.real(2) : -1.0f;
    play(*s, slot, *o, {kLoop, kLoop}, start, end);
}

void stopObject(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    ObjectRecord *o = s ? animatedObject(*s, op.integer(0), slot) : nullptr;
    if (!o)
        return;
    o->animation.playing = o->animation.looping = false;
    // Unlisted objects get no more updates and keep their last pose.
    s->unlistAnimated(slot);
}

// obj, frame: a looping object jumps, any other blends to the frame.
void setFrame(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    ObjectRecord *o = s ? animatedObject(*s, op.integer(0), slot) : nullptr;
    if (!o)
        return;
    const float frame = op.real(1);
    AnimationState &a = o->animation;
    // Written negated so a NaN frame fails too; 0 and totalFrames are both allowed.
    if (!(frame >= 0.0f && frame <= a.totalFrames))
        return vm::raise(m, kBadFrame);
    if (a.looping) {
        a.currentFrame = frame;
    } else {
        // Progress 0 makes applyAnimation capture the source and target poses on its next step.
        a.transition = true;
        a.transitionTarget = frame;
        a.transitionProgress = 0;
    }
    // Listed even when stopped, so the next update carries out the jump or blend.
    s->listAnimated(slot);
}

// obj, speed: -100 to 100, in 25ths of a frame per update.
void setSpeed(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int speed = op.integer(1);
    if (!o)
        return;
    if (speed < -kMaxSpeed || speed > kMaxSpeed)
        return vm::raise(m, kBadSpeed);
    o->animation.speed = float(speed) / kSpeedDivisor;
}

// obj, percent: 1 to 100, the share of a transition made per update.
void setInterpolation(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    const int percent = op.integer(1);
    if (!o)
        return;
    if (percent < 1 || percent > kMaxInterpolation)
        return vm::raise(m, kBadInterpolation);
    // 100 gives a step of 1: the first update blends fully and 0 + 1 ends the transition at once.
    o->animation.interpolationStep = float(percent) / 100.0f;
}

// file, obj, frame: a model file's animation appended after the last frame.
void appendAnimation(vm::Machine &m) {
    Operands op(m, 3);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    const float frame = op.real(2);
    // The appended keys must start strictly after the present last frame; NaN fails here as well.
    if (!(frame > o->animation.totalFrames))
        return vm::raise(m, kAppendFrameTooLow);
    std::string path = op.text(0);
    // A path resolver, when set, rewrites the name before loading.
    if (s->resolveMedia)
        path = s->resolveMedia(path);
    // A scene without a loader fails the same way as an unreadable file.
    if (!s->models.appendAnimation || !s->models.appendAnimation(path, *o->tree, frame))
        return vm::raise(m, kAnimationReadFailed);
    // The totals come from the keys actually loaded, not from `frame`.
    o->animation.totalFrames = lastKeyTime(*o->tree);
    o->animation.endFrame = o->animation.totalFrames;
}

// obj, frame.
template <bool kDelete> void keyframe(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(0)) : nullptr;
    if (!o)
        return;
    // kDelete is fixed per table entry, so one body serves both commands.
    if (kDelete)
        deleteKeyframe(*o, op.real(1));
    else
        setKeyframe(*o, op.real(1));
}

void clearKeyframes(vm::Machine &m) {
    Operands op(m, 1);
    Scene *s = sceneOf(m);
    int32_t slot = 0;
    ObjectRecord *o = s ? existingObject(*s, op.integer(0), &slot) : nullptr;
    if (!o)
        return;
    // Unlisted before the tracks go; speed and interpolation are kept. Unlike the play commands,
    // an object without tracks is accepted.
    s->unlistAnimated(slot);
    o->tree->tracks.clear();
    AnimationState &a = o->animation;
    a.playing = a.looping = a.transition = false;
    a.currentFrame = a.startFrame = a.endFrame = a.totalFrames = 0;
    a.transitionProgress = 0;
}

enum class Query { Playing, Looping, Frame, Speed, Interpolation, Total };

// result, obj.
template <Query kQuery> void animationQuery(vm::Machine &m) {
    Operands op(m, 2);
    Scene *s = sceneOf(m);
    ObjectRecord *o = s ? existingObject(*s, op.integer(1)) : nullptr;
    if (!o)
        return;
    const AnimationState &a = o->animation;
    // Frame and speed read as 0 for an object without tracks; the other queries report the stored
    // state.
    const bool animated = !o->tree->tracks.empty();
    vm::Cell &result = op.result();
    switch (kQuery) {
    case Query::Playing:
        result.i = a.playing ? 1 : 0;
        break;
    case Query::Looping:
        result.i = a.looping ? 1 : 0;
        break;
    case Query::Frame:
        result.f = animated ? a.currentFrame : 0.0f;
        break;
    case Query::Speed:
        result.i = animated ? int32_t(std::trunc(a.speed * kSpeedDivisor)) : 0;
        break;
    case Query::Interpolation:
        // The step back as a percentage: 0.25 reads as 25.
        result.i = int32_t(std::trunc(a.interpolationStep * 100.0f));
        break;
    case Query::Total:
        result.i = int32_t(std::trunc(a.totalFrames));
        break;
    }
}

// Each entry pairs a command number with its handler and a description; template arguments pick
// the variant, e.g. playObject<true, 2> loops a range given by two frame operands.
constexpr vm::CommandEntry kAnimationCommands[] = {
    {7601, &playObject<false, 0>, "play an object's animation once"},
    {7608, &playObject<false, 1>, "play an object's animation from a frame"},
    {7609, &playObject<false, 2>, "play a range of an object's animation"},
    {7603, &playObject<true, 0>, "loop an object's animation"},
    {7610, &playObject<true, 1>, "loop an object's animation from a frame"},
    {7606, &playObject<true, 2>, "loop a range of an object's animation"},
    {7602, &stopObject, "stop an object's animation"},
    {7604, &setFrame, "set an object's animation frame"},
    {7605, &setSpeed, "set an object's animation speed"},
    {7611, &setInterpolation, "set an object's animation blending"},
    {7607, &appendAnimation, "append a model file's animation"},
    {7263, &keyframe<false>, "record the limbs' poses as a keyframe"},
    {7262, &keyframe<true>, "delete a keyframe"},
    {7261, &clearKeyframes, "delete every keyframe"},
    {7651, &animationQuery<Query::Playing>, "1 while the object's animation plays"},
    {7652, &animationQuery<Query::Looping>, "1 while the object's animation loops"},
    {7653, &animationQuery<Query::Frame>, "the object's animation frame"},
    {7654, &animationQuery<Query::Speed>, "the object's animation speed"},
    {7655, &animationQuery<Query::Interpolation>, "the object's animation blending"},
    {7656, &animationQuery<Query::Total>, "the object's number of animation frames"},
};

} // namespace

void registerAnimationCommands(vm::Machine &m) {
    vm::registerCommands(m, kAnimationCommands);
}

} // namespace engine3d
