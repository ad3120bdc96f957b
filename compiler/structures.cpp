// Control structures: a stack of open blocks whose jump targets are filled in when the block closes.
#include "compiler/compiler_core.h"

namespace compiler {

namespace {

// Values 0 to 11 are what OpenStructure::keyword holds and what partnerOf and emitsCode compare;
// the constructor also reads twelve structure keywords into keywordCodes_.
enum Keyword { If, Else, EndIf, Do, Exit, Loop, For, Next, While, EndWhile, Repeat, Until };

// The closer each opener waits for; -1 for keywords that open nothing.
int partnerOf(int opener) {
    switch (opener) {
    case If:
        return EndIf;
    case Do:
        return Loop;
    case For:
        return Next;
    case While:
        return EndWhile;
    case Repeat:
        return Until;
    default:
        return -1;
    }
}

// EndIf, Do and Repeat produce no instruction. So they get no target word, their word count is 0
// and an opener of this kind has no target to patch later.
bool emitsCode(int keyword) {
    return keyword != EndIf && keyword != Do && keyword != Repeat;
}

} // namespace

// An opener pushes a block and a closer pops it and patches the jump targets recorded in it. Every
// keyword that emits code gets one extra target operand appended to operands, so the caller emits
// it last.
bool Compiler::applyStructureRules(int keyword, int32_t position, size_t, int32_t loopStart,
                                   std::vector<Operand> &operands) {
    const bool emits = emitsCode(keyword);
    // The target word follows the source operands; words = code + operands + target.
    const int32_t targetAddress = position + 1 + static_cast<int32_t>(operands.size());
    // For example, position 10 with two source operands gives targetAddress 13 and words 4: the
    // code word, two operands and the target.
    const int32_t words = emits ? targetAddress + 1 - position : 0;
    // The target stays 0 for every keyword except a closer of a loop-type block, which sets it to
    // that block's loopBack.
    Operand target{'l', 0};

    switch (keyword) {
    case If:
    case Do:
    case For:
    case While:
    case Repeat: {
        // Past kMaxOpenStructures nested blocks, the compile stops with message 34 before the
        // stack grows.
        if (static_cast<int>(structures_.size()) >= kMaxOpenStructures)
            return fail(34);
        OpenStructure entry;
        entry.keyword = keyword;
        entry.line = line_;
        // For Do and Repeat this is -1, so closing them patches nothing for the opener.
        entry.openerTarget = emits ? targetAddress : -1;
        // For and While jump back to the loopStart the caller passes in. The others return to
        // position + words, which for Do and Repeat is position itself because they emit nothing.
        entry.loopBack = (keyword == For || keyword == While) ? loopStart : position + words;
        structures_.push_back(entry);
        break;
    }
    case Else: {
        // Else is accepted only directly inside the innermost If, and only once per If; a set
        // elseTarget marks an Else already seen.
        if (structures_.empty() || structures_.back().keyword != If || structures_.back().elseTarget >= 0)
            return fail(34);
        structures_.back().elseTarget = targetAddress;
        // position + 2 is the word after an Else made of its code and target, where the If's false
        // branch resumes.
        structures_.back().afterElse = position + 2;
        break;
    }
    case Exit: {
        // Exit skips outward past enclosing If blocks to the nearest other open block. With only
        // If blocks open, it fails.
        auto loop = structures_.rbegin();
        while (loop != structures_.rend() && loop->keyword == If)
            ++loop;
        if (loop == structures_.rend())
            return fail(34);
        // The target word's address is kept and patched when that block closes, so any number of
        // exits all land past the closer.
        loop->exits.push_back(targetAddress);
        break;
    }
    default: { // closers
        if (structures_.empty())
            return fail(34);
        // A closer that does not match the innermost block is reported together with that block's
        // line and keyword.
        if (partnerOf(structures_.back().keyword) != keyword)
            return failAtBlock(34, structures_.back());
        // The entry is moved out before the pop because its exits list is still needed for
        // patching.
        OpenStructure entry = std::move(structures_.back());
        structures_.pop_back();
        const int32_t after = position + words;
        if (entry.keyword == If) {
            if (entry.elseTarget < 0) {
                // Without Else, the If's jump lands past EndIf. EndIf emits no words, so after
                // equals position.
                code_[entry.openerTarget] = kCodePosition + after;
            } else {
                // With Else, the If's jump lands at the Else branch and the Else's own jump lands
                // past EndIf.
                code_[entry.openerTarget] = kCodePosition + entry.afterElse;
                code_[entry.elseTarget] = kCodePosition + after;
            }
        } else {
            if (entry.openerTarget >= 0)
                code_[entry.openerTarget] = kCodePosition + after;
            for (size_t exit : entry.exits)
                code_[exit] = kCodePosition + after;
            // Loop closers jump back, and the address is offset by kCodePosition like every code
            // address stored in an operand.
            target.index = kCodePosition + entry.loopBack;
        }
        break;
    }
    }
    // Appending the target here puts it at targetAddress, the slot computed before the push.
    if (emits)
        operands.push_back(target);
    return true;
}

} // namespace compiler
