/*
 * Parses an input script, line by line, into frame-stamped events and controller steps. Each line
 * that is neither blank nor a comment reads "frame N verb ...". After the verb comes a raw text
 * for "text", a controller command for "joystick", or numbers checked for count and range. Verbs
 * such as "key" and "click" expand to a press and a release in the same frame. The first bad line
 * stops the parse with its error from TextLines::fail. New events are appended to what `events`
 * already holds, and both lists are stably sorted by frame at the end.
 */
#include "platform/headless/input_script.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "platform/text_lines.h"

namespace platform::headless {
namespace {

// The empty check comes first because strtoll would turn "" into 0. `*end == 0` rejects trailing
// text such as "12x", while a leading sign is accepted.
bool number(const std::string &word, long long low, long long high, long long &out) {
    if (word.empty())
        return false;
    char *end = nullptr;
    out = std::strtoll(word.c_str(), &end, 10);
    return *end == 0 && out >= low && out <= high;
}

// A name's position in this table is the axis number stored in step.index: "rz" gives 5.
constexpr const char *kAxisNames[kControllerAxes] = {"x", "y", "z", "rx", "ry", "rz", "slider0", "slider1"};

// "joystick N attach Name", "joystick N axis x 100", ...: the words after "joystick".
// Returns an empty text when the line is good, otherwise what is wrong with it.
std::string parseControllerLine(std::istringstream &words, uint64_t frame, ControllerStep &step) {
    using Action = ControllerStep::Action;
    std::string deviceWord, action;
    long long device;
    // Controller numbers run from 1 to kScriptControllers.
    if (!(words >> deviceWord) || !number(deviceWord, 1, kScriptControllers, device))
        return "joystick needs a controller number from 1 to " + std::to_string(kScriptControllers);
    if (!(words >> action))
        return "joystick " + deviceWord + " needs attach, attach-ff, detach, axis, button or hat";
    step.frame = frame;
    step.device = static_cast<int>(device);
    std::vector<std::string> rest;
    // All the remaining words are gathered so that attach can take a product name of several
    // words.
    for (std::string w; words >> w;)
        rest.push_back(w);
    long long value;
    if (action == "attach" || action == "attach-ff") {
        if (rest.empty())
            return action + " needs the controller's product name";
        step.action = Action::Attach;
        step.forceFeedback = action == "attach-ff";
        // The words are rejoined with single spaces, so runs of spaces in a name collapse to one.
        for (const auto &w : rest)
            step.name += (step.name.empty() ? "" : " ") + w;
        if (step.name.size() > 255)
            return "a controller name holds at most 255 characters";
    } else if (action == "detach") {
        if (!rest.empty())
            return "detach takes no values";
        step.action = Action::Detach;
    } else if (action == "axis") {
        // An empty `rest` goes straight to the end marker, which keeps rest[0] from being read.
        auto axis = rest.empty() ? std::end(kAxisNames)
                                 : std::find_if(std::begin(kAxisNames), std::end(kAxisNames),
                                                [&](const char *n) { return rest[0] == n; });
        if (rest.size() != 2 || axis == std::end(kAxisNames) || !number(rest[1], -32768, 32767, value))
            return "axis needs x, y, z, rx, ry, rz, slider0 or slider1 and a value from -32768 to 32767";
        step.action = Action::Axis;
        // Worked case: "axis ry 500" gives index 4 and value 500.
        step.index = static_cast<int>(axis - std::begin(kAxisNames));
        step.value = static_cast<int>(value);
    } else if (action == "button") {
        long long button;
        if (rest.size() != 2 || !number(rest[0], 0, kControllerButtons - 1, button) ||
            (rest[1] != "down" && rest[1] != "up"))
            return "button needs a button number from 0 to 31 and down or up";
        step.action = Action::Button;
        step.index = static_cast<int>(button);
        step.value = rest[1] == "down" ? 1 : 0;
    } else if (action == "hat") {
        long long hat;
        if (rest.size() != 2 || !number(rest[0], 0, kControllerHats - 1, hat) ||
            (rest[1] != "centre" && !number(rest[1], 0, 35999, value)))
            return "hat needs a hat number from 0 to 3 and an angle from 0 to 35999 or centre";
        step.action = Action::Hat;
        step.index = static_cast<int>(hat);
        // "centre" becomes kHatCentred; anything else must be an angle from 0 to 35999.
        step.value = rest[1] == "centre" ? kHatCentred : static_cast<int>(value);
    } else {
        return "unknown joystick action '" + action + "'";
    }
    // An empty text means the line was good.
    return "";
}

} // namespace

bool parseInputScript(const std::string &text, const std::string &fileName, std::vector<ScriptEvent> &events,
                      std::string &error, std::vector<ControllerStep> *controllerSteps) {
    // Steps are collected here, so *controllerSteps is written only when the whole script parses.
    std::vector<ControllerStep> steps;
    TextLines lines(text, fileName, error);
    for (std::string line; lines.next(line);) {
        std::istringstream words(line);
        std::string first;
        // Extraction fails on a blank line, and a word it does extract is never empty, so first[0]
        // is safe. Any first word beginning with '#' makes the line a comment.
        if (!(words >> first) || first[0] == '#')
            continue;
        std::string frameWord, verb;
        long long frame;
        // The frame must be from 0 to INT64_MAX, so the later cast to uint64_t never sees a
        // negative value.
        if (first != "frame" || !(words >> frameWord) || !number(frameWord, 0, INT64_MAX, frame))
            return lines.fail("expected 'frame N <event>'");
        if (!(words >> verb))
            return lines.fail("missing event after frame " + frameWord);
        std::vector<long long> args;
        auto add = [&](EventType type, int a = 0, int b = 0) {
            events.push_back({static_cast<uint64_t>(frame), Event{type, a, b}});
        };
        if (verb == "text") {
            std::string rest;
            // getline takes the rest of the line as written. Only the one separating space is
            // removed, so "frame 5 text  hi" types " hi". Worked case: "frame 10 text ab" gives
            // 'a' at frame 10 and 'b' at 11.
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            // One character per frame, as typed: the run loop takes every waiting event before the
            // next frame, so characters sent together would pass the program by.
            for (unsigned char c : rest) {
                // Each byte is taken as unsigned, so bytes above 127 become codes 128 to 255, not
                // negative numbers.
                add(EventType::Character, c);
                if (frame < INT64_MAX) // a text at the very last frame stays there
                    ++frame;
            }
            continue;
        }
        if (verb == "joystick") {
            ControllerStep step;
            std::string problem = parseControllerLine(words, static_cast<uint64_t>(frame), step);
            if (!problem.empty())
                return lines.fail(problem);
            steps.push_back(std::move(step));
            continue;
        }
        static const char *const kVerbs[] = {"keydown", "keyup", "key",   "char", "mousemove", "mousedown",
                                             "mouseup", "click", "wheel", "quit", "focuslost", "focusgained"};
        // The verb is checked before its arguments, so a misspelt verb is reported as an unknown
        // event, not as a bad number.
        if (std::find(std::begin(kVerbs), std::end(kVerbs), verb) == std::end(kVerbs))
            return lines.fail("unknown event '" + verb + "'");
        std::string word;
        while (words >> word) {
            long long value;
            // A wide first bound; each verb then narrows its own range through need().
            if (!number(word, -1000000, 1000000, value))
                return lines.fail("'" + word + "' is not a number");
            args.push_back(value);
        }
        // True only when there are exactly `count` values and every one lies from `low` to `high`.
        auto need = [&](size_t count, long long low, long long high) {
            if (args.size() != count)
                return false;
            return std::all_of(args.begin(), args.end(), [&](long long v) { return v >= low && v <= high; });
        };
        if (verb == "keydown" || verb == "keyup" || verb == "key") {
            if (!need(1, 1, kKeyCount - 1))
                return lines.fail(verb + " needs one scan code from 1 to 255");
            int code = static_cast<int>(args[0]);
            // "key" adds a press and then a release in the same frame; "keydown" and "keyup" add
            // only their half.
            if (verb != "keyup")
                add(EventType::KeyDown, code);
            if (verb != "keydown")
                add(EventType::KeyUp, code);
        } else if (verb == "char") {
            if (!need(1, 1, 255))
                return lines.fail("char needs one character code from 1 to 255");
            add(EventType::Character, static_cast<int>(args[0]));
        } else if (verb == "mousemove") {
            if (!need(2, -100000, 100000))
                return lines.fail("mousemove needs x and y");
            add(EventType::MouseMove, static_cast<int>(args[0]), static_cast<int>(args[1]));
        } else if (verb == "mousedown" || verb == "mouseup" || verb == "click") {
            if (!need(1, 1, 3))
                return lines.fail(verb + " needs a button from 1 to 3");
            int button = static_cast<int>(args[0]);
            // "click" works like "key": mouse down, then up, in one frame.
            if (verb != "mouseup")
                add(EventType::MouseDown, button);
            if (verb != "mousedown")
                add(EventType::MouseUp, button);
        } else if (verb == "wheel") {
            if (!need(1, -1000, 1000))
                return lines.fail("wheel needs a step count");
            add(EventType::MouseWheel, static_cast<int>(args[0]));
        } else if (verb == "quit" || verb == "focuslost" || verb == "focusgained") {
            if (!args.empty())
                return lines.fail(verb + " takes no values");
            // The verb's own name picks its event type through eventTypeFromName.
            add(eventTypeFromName(verb));
        } else {
            return lines.fail("unknown event '" + verb + "'");
        }
    }
    // Events keep their written order within a frame; frames may be written out of order.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent &a, const ScriptEvent &b) { return a.frame < b.frame; });
    // Steps, like events, keep their written order within a frame.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ControllerStep &a, const ControllerStep &b) { return a.frame < b.frame; });
    if (controllerSteps)
        *controllerSteps = std::move(steps);
    return true;
}

} // namespace platform::headless
