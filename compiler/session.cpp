// A compile that stays open: snippets of statements compiled against the symbols of the program.
#include "compiler/compiler.h"

#include "compiler/compiler_core.h"
#include "compiler/image_writer.h"
#include "compiler/paths.h"
#include "compiler/source_preparation.h"
#include "platform/files.h"

namespace compiler {

// Compiles newline-separated statements into the kept program inside function `function`. The
// trailing zero word is removed first so that the snippet's code follows the program's, and the
// last line run loses the word it counted.
bool Compiler::compileSnippet(std::string_view text, int function) {
    if (!code_.empty() && code_.back() == 0) { // the final word goes behind the snippet's code
        code_.pop_back();
        if (--lines_.back().words == 0)
            lines_.pop_back();
    }
    clearError();
    errorLine_ = 0;
    skipMode_ = false;
    scope_ = function;
    int line = 0;
    std::string folded;
    // `p <= size` lets an empty text, or one ending in a line break, still compile one empty final
    // line.
    for (size_t p = 0; p <= text.size();) {
        size_t end = text.find('\n', p);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(p, end - p);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        p = end + 1;
        setLine(++line);
        // A line of 255 characters or more fails with message 43 before it is compiled; line
        // numbers count from 1 within the snippet.
        if (raw.size() >= 255)
            return fail(43);
        foldCaseInto(raw, folded);
        if (!compileStatement(folded)) {
            // A statement that fails without setting an error of its own gets message 29.
            if (error_.empty())
                fail(29);
            return false;
        }
        if (end == text.size())
            break;
    }
    // The scope returns to 0 only on success; after an early return the session discards this
    // compiler and restores its copy.
    scope_ = 0;
    return finish(line, false);
}

struct Session::State {
    CompileOptions options;
    Vocabulary vocabulary;
    LanguageFile language;
    std::unique_ptr<Compiler> compiler; // after the last successful compile, with its snippets
};

Session::Session(CompileOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    state_->vocabulary = Vocabulary::load(state_->options.installFolder);
    const std::string &folder = state_->options.installFolder;
    // Without an install folder the built-in English texts are copied in; otherwise the chosen
    // file is read only when a message is first needed.
    state_->language = folder.empty() ? LanguageFile::builtIn() : LanguageFile::chosenIn(folder);
}

Session::~Session() = default;

CompileResult Session::compileSource(std::string_view text, const std::string &sourcePath) {
    std::unique_ptr<Compiler> kept;
    CompileResult result =
        compileWith(text, sourcePath, state_->vocabulary, state_->language, state_->options.progress, &kept);
    // The compiler is kept only after success, so snippets compile against the last program that
    // compiled.
    if (result.ok)
        state_->compiler = std::move(kept);
    return result;
}

CompileResult Session::compileFile(const std::string &sourcePath) {
    std::string text;
    // A file that cannot be read: the file compile gives its message.
    if (!readSourceFile(sourcePath, text, nullptr))
        return compiler::compileFile(sourcePath, state_->options);
    return compileSource(text, sourcePath);
}

CompileResult Session::compileSnippet(std::string_view text, int function) {
    CompileResult result;
    result.file = "";
    // Before any successful compile there are no symbols to compile against, so message 29 of the
    // COMPILER section is returned without setting ok.
    if (!state_->compiler) {
        result.message = state_->language.text(LanguageFile::Compiler, 29);
        return result;
    }
    // A function number out of range falls back to 0.
    if (function < 0 || function > state_->compiler->functionCount())
        function = 0;
    // A failed snippet leaves the program as it was for the next attempt.
    Compiler before(*state_->compiler);
    // The index of the trailing word that the snippet's code replaces: with 120 code words it is
    // 119.
    result.firstWord = state_->compiler->codeSize() - 1; // where the final word stood
    if (!state_->compiler->compileSnippet(text, function)) {
        result.line = state_->compiler->errorLine();
        result.message = state_->compiler->error();
        // The copy taken before replaces the compiler, which brings back the removed final word
        // and drops any half-compiled code.
        state_->compiler = std::make_unique<Compiler>(std::move(before));
        return result;
    }
    result.ok = true;
    // The image holds the whole program with the snippet and is built in memory, not written to a
    // file.
    result.image = buildImage(state_->compiler->program());
    return result;
}

} // namespace compiler
