// The vocabulary text, word splitting, command matching and entry selection.
#include "compile_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace compiler::testing {
namespace {

// Parses a small vocabulary text and checks how each line becomes a command or function entry, and
// which lookups find it.
TEST(Vocabulary, ParsesEntriesRemarksAndFunctions) {
    Vocabulary v;
    // The remark line has the shape of an entry but is skipped, as are the empty and blank-only
    // lines. Names and signatures are lowercased, the double blank in "Move  Fast" shrinks to one,
    // and the blank in "L L" vanishes. A trailing '[' makes "Foo[" a function, and the last line
    // counts without a line break.
    v.parse("; a remark%1%l\r\n\r\n  \r\nMove  Fast%1001%L L\r\nmove%1000%l\r\nFoo[%300%LLs\r\nnolinebreak%5%0");
    ASSERT_EQ(v.commands().size(), 3u);
    EXPECT_EQ(v.commands()[0].name, "move fast");
    EXPECT_EQ(v.commands()[0].signature, "ll");
    EXPECT_EQ(v.commands()[0].code, 1001);
    ASSERT_EQ(v.functions().size(), 1u);
    EXPECT_EQ(v.functions()[0].name, "foo");
    EXPECT_EQ(v.functions()[0].signature, "lls");
    // Commands keep text order: "move fast" is 0, "move" is 1 and "nolinebreak" is 2, so the name
    // and code look-ups return these indexes.
    EXPECT_EQ(v.firstCommand("nolinebreak"), 2);
    EXPECT_EQ(v.commandByCode(1000), 1);
    // No command carries code 4, so the look-up gives -1 rather than an index.
    EXPECT_EQ(v.commandByCode(4), -1);
}

TEST(Vocabulary, FunctionWithoutAResultTypeIsNoEntry) {
    // A function line with nothing after its code in an installed vocabulary.txt: every choice among
    // a function's entries reads the result type first, so such a line is left out, not compiled with.
    Vocabulary v;
    // "half[" has nothing after its code, and the extra "+[" row has only blanks there. Once the
    // blanks are dropped, both signatures are empty, so both rows must be left out, while the
    // built-in "+" rows stay.
    v.parse(std::string(Vocabulary::builtInText()) + "\r\nhalf[%5%\r\n+[%6%  \r\n");
    EXPECT_TRUE(v.functionsNamed("half").empty());
    for (int j : v.functionsNamed("+"))
        EXPECT_FALSE(v.functions()[j].signature.empty());
    // Dropping the empty "+" row leaves "+" compiling exactly as with the plain built-in text.
    EXPECT_EQ(codeOf("a=1+2", v), codeOf("a=1+2"));
    // Its only row was left out, so "half" is unknown and the call fails.
    EXPECT_FALSE(compileText("a=half(1)", v).ok);
}

// Checks that the built-in vocabulary holds the fixed rows the compiler looks up by name,
// signature and code.
TEST(Vocabulary, BuiltInHoldsTheRowsTheCompilerReliesOn) {
    const Vocabulary &v = builtInVocabulary();
    struct Row {
        bool function;
        const char *name;
        const char *signature;
        int code;
    } rows[] = {
        {false, "if", "l", 1},           {false, "else", "0", 2},         {false, "endif", "0", 3},
        {false, "do", "0", 4},           {false, "exit", "0", 5},         {false, "loop", "0", 6},
        {false, "for", "lll", 7},        {false, "next", "l", 8},         {false, "while", "l", 9},
        {false, "endwhile", "0", 10},    {false, "repeat", "0", 11},      {false, "until", "l", 12},
        {false, "restore", "a", 31},     {false, "restore", "0", 32},     {false, "read", "l", 33},
        {false, "read", "f", 34},        {false, "read", "s", 35},        {false, "endfunction", "0", 22},
        {false, "endfunction", "l", 23}, {false, "endfunction", "f", 24}, {false, "endfunction", "s", 25},
        {false, "=", "ll", 151},         {false, "=", "ff", 152},         {false, "=", "ss", 153},
        {false, "@=", "lll", 561},       {false, "@=", "flf", 566},       {false, "@=", "sls", 571},
        {false, "@=", "fll", 576},       {false, "dim", "ll", 501},       {false, "dim", "fl", 511},
        {false, "dim", "sl", 521},       {false, "undim", "l", 506},      {false, "remstart", "e", 401},
        {false, "remend", "e", 402},     {true, "^", "lll", 51},          {true, "^", "fff", 52},
        {true, "^", "flf", 53},          {true, "^", "ffl", 54},          {true, "/", "lll", 61},
        {true, "/", "fff", 66},          {true, "*", "lll", 71},          {true, "*", "flf", 74},
        {true, "+", "lll", 81},          {true, "+", "sss", 87},          {true, "-", "lll", 91},
        {true, "-", "sss", 97},          {true, "==", "lll", 101},        {true, "==", "lss", 103},
        {true, "==", "llf", 131},        {true, ">", "lll", 111},         {true, ">", "lss", 143},
        {true, ">=", "lfl", 136},        {true, "<", "lss", 144},         {true, "<=", "llf", 139},
        {true, "!", "lss", 121},         {true, "!", "lfl", 142},         {true, "&", "lll", 123},
        {true, "|", "lll", 124},         {true, "@", "lll", 661},         {true, "@", "ffl", 666},
        {true, "@", "ssl", 671},         {true, "@", "sslllll", 675},
    };
    // A row counts as present when any entry under its name matches both signature and code, so
    // further overloads of the same name do not matter.
    for (const Row &row : rows) {
        const auto &table = row.function ? v.functions() : v.commands();
        const auto &named = row.function ? v.functionsNamed(row.name) : v.commandsNamed(row.name);
        bool found = false;
        for (int i : named)
            found = found || (table[i].signature == row.signature && table[i].code == row.code);
        EXPECT_TRUE(found) << row.name << " " << row.signature << " " << row.code;
    }
    // These names need only to exist as commands; their signatures and codes are not checked here.
    for (const char *name : {"data", "#include", "print", "printc", "input", "end"})
        EXPECT_GE(v.firstCommand(name), 0) << name;
    // These codes must each belong to some command; which name carries them is not checked.
    for (int code : {41, 42, 43, 27, 28, 29, 30})
        EXPECT_GE(v.commandByCode(code), 0) << code;
}

TEST(Vocabulary, TablesWrittenAtBuildTimeMatchTheParsedText) {
    // The program starts with tables written out when it was built; they must say exactly what
    // parsing the same text says, entry by entry and look-up by look-up.
    const Vocabulary built = Vocabulary::builtIn();
    const Vocabulary &parsed = builtInVocabulary();
    // Both tables are compared the same way: commands first, then functions.
    for (bool function : {false, true}) {
        auto a = function ? built.functions() : built.commands();
        auto b = function ? parsed.functions() : parsed.commands();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // The trace names the parsed entry, so a failure shows which row differs.
            SCOPED_TRACE(std::string(b[i].name) + " " + std::string(b[i].signature));
            EXPECT_EQ(a[i].name, b[i].name);
            EXPECT_EQ(a[i].signature, b[i].signature);
            EXPECT_EQ(a[i].code, b[i].code);
            EXPECT_EQ(a[i].group, b[i].group);
            EXPECT_EQ(a[i].runEnd, b[i].runEnd);
            EXPECT_EQ(a[i].structureKeyword, b[i].structureKeyword);
            auto namedA = function ? built.functionsNamed(a[i].name) : built.commandsNamed(a[i].name);
            auto namedB = function ? parsed.functionsNamed(b[i].name) : parsed.commandsNamed(b[i].name);
            // The indexes listed under a name must agree in count and order, since entry selection
            // walks them in that order.
            EXPECT_TRUE(std::equal(namedA.begin(), namedA.end(), namedB.begin(), namedB.end()));
            if (!function) {
                // Only commands are looked up by code.
                EXPECT_EQ(built.commandByCode(a[i].code), parsed.commandByCode(b[i].code));
            }
        }
    }
    EXPECT_EQ(built.arrayReadFunction(), parsed.arrayReadFunction());
    EXPECT_EQ(built.longestCommandWords(), parsed.longestCommandWords());
    // Look-ups match whole stored names only. A prefix, a longer name or capitals find nothing,
    // because stored names are lowercased.
    for (const char *absent : {"", "no such command", "prin", "printx", "PRINT"}) {
        EXPECT_TRUE(built.commandsNamed(absent).empty()) << absent;
        EXPECT_TRUE(built.functionsNamed(absent).empty()) << absent;
    }
}

// Checks that a copied vocabulary stays correct after its original changes and goes away.
TEST(Vocabulary, ACopyKeepsItsParsedTablesWhenTheOriginalIsGone) {
    Vocabulary copy;
    {
        Vocabulary original;
        original.parse("Move  It%1000%L\r\nTwice[%1001%ll\r\n");
        // After the copy, the original is parsed anew and then destroyed before the copy is read.
        // The copy's names, signatures and name look-ups must therefore not depend on the
        // original's storage.
        copy = original;
        original.parse("other%1%0");
    }
    ASSERT_EQ(copy.commands().size(), 1u);
    EXPECT_EQ(copy.commands()[0].name, "move it");
    EXPECT_EQ(copy.firstCommand("move it"), 0);
    EXPECT_EQ(copy.firstFunction("twice"), 0);
    EXPECT_EQ(copy.functions()[0].signature, "ll");
}

TEST(Vocabulary, EveryCodeHasOneSignature) {
    // A command may carry a second code under the same name (for diagnostics), but one code never
    // stands for two operand layouts: the interpreter reads its operands by the code alone.
    const Vocabulary &v = builtInVocabulary();
    for (bool function : {false, true}) {
        std::map<int, std::string> signatureOfCode;
        for (const auto &entry : function ? v.functions() : v.commands()) {
            // Signatures starting with 'e' are left out of the check; remstart and remend carry
            // "e" in the built-in rows.
            if (entry.signature[0] == 'e')
                continue;
            // The first signature seen for a code is kept; any later entry with that code must
            // repeat it exactly.
            auto [codeIt, freshCode] = signatureOfCode.emplace(entry.code, entry.signature);
            EXPECT_TRUE(freshCode || codeIt->second == entry.signature)
                << "code " << entry.code << " has signatures " << codeIt->second << " and " << entry.signature;
        }
    }
}

// Checks how splitWords breaks a statement into words.
TEST(Tokenising, SplitsWordsAtBlanksAndColonsOutsideQuotes) {
    struct Case {
        const char *statement;
        std::vector<std::string> words;
    } cases[] = {
        {"print  \"a  b\" ;c", {"print", "\"a  b\"", ";c"}},
        {"a:b", {"a", ":b"}},
        {"select x : print", {"select", "x", ":", "print"}},
        {"\tif a then", {"if", "a", "then"}},
        {"print \"x:y\"", {"print", "\"x:y\""}},
    };
    // Blanks and tabs separate words, and quoted text stays whole with its blanks and colons. A
    // colon begins a new word joined to what follows ("a:b" gives "a" and ":b"), and a leading ';'
    // stays on its word.
    for (const Case &c : cases)
        EXPECT_EQ(splitWords(c.statement), c.words) << c.statement;
}

// Checks that the longest matching command name wins and that extra blanks between its words are
// ignored.
TEST(Tokenising, LongestCommandNameWinsAndBlanksBetweenWordsDoNotMatter) {
    Vocabulary v;
    std::string text(Vocabulary::builtInText());
    // "move" and "move fast" share a first word, so "move fast 1" must take the longer name
    // (1001), not "move" with "fast" as an argument.
    v.parse(text + "\r\nmove%1000%l\r\nmove fast%1001%l\r\nshow it%1002%0\r\n");
    EXPECT_EQ(codeOf("move 1", v), "1000 19000");
    EXPECT_EQ(codeOf("move fast 1", v), "1001 19000");
    EXPECT_EQ(codeOf("move    fast 1", v), "1001 19000");
    // "show it" takes no parameter, so only its code is left.
    EXPECT_EQ(codeOf("show   it", v), "1002");
    // A command written directly before a parenthesis is not recognised.
    EXPECT_EQ(errorOf("move(1)", v), "29@1");
}

// Checks when a numeric argument is converted and when an entry already fits.
TEST(Tokenising, EntrySelectionConvertsNumbersOnlyWhereNoEntryFits) {
    Vocabulary v;
    std::string text(Vocabulary::builtInText());
    // onlyreal takes only a real, both has an integer and a real entry, and twice has an "ll" and
    // an "ff" function entry.
    v.parse(text + "\r\nonlyreal%1100%f\r\nboth%1101%l\r\nboth%1102%f\r\ntwice[%1103%ll\r\ntwice[%1104%ff\r\n");
    // No integer entry exists, so 155 first converts the constant into 11000, which 1100 then
    // takes.
    EXPECT_EQ(codeOf("onlyreal 1", v), "155 11000 19000 1100 11000");
    // The integer entry fits, so no conversion is compiled; 1.5 picks the real entry 1102 instead.
    EXPECT_EQ(codeOf("both 1", v), "1101 19000");
    EXPECT_EQ(codeOf("both 1.5", v), "1102 21000");
    // A string fits no entry and is never converted, so the statement is refused.
    EXPECT_EQ(errorOf("onlyreal \"x\"", v), "37@1");
    // A nested call takes the entry whose result fits the parameter it is passed to.
    EXPECT_EQ(codeOf("onlyreal twice(1.5)", v), "1104 11000 21000 1100 11000");
}

// The command reference shows the examples of the vocabulary's ";=" remarks: each one must compile.
TEST(Vocabulary, EveryExampleOfTheReferenceCompiles) {
    // Reads the built-in vocabulary text and compiles every ";= " example line in it.
    std::istringstream text{std::string(Vocabulary::builtInText())};
    int examples = 0;
    for (std::string line; std::getline(text, line);) {
        // getline leaves the '\r' of CRLF lines in place, so it is removed before the prefix test.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only lines beginning ";= " are examples; other remarks and entries are skipped.
        if (line.rfind(";= ", 0) != 0)
            continue;
        ++examples;
        // The labels the examples jump to.
        CompileResult result = compileText(line.substr(3) + "\nend\nstart:\ndraw_board:\nreturn\n");
        // The full report is printed, so a failing example shows its line together with the
        // compiler's message.
        EXPECT_TRUE(result.ok) << line << "\n" << formatReport(result);
    }
    // The loop passes without checking anything if no line matches the prefix, so at least one
    // example is required.
    EXPECT_GT(examples, 0) << "the reference has no examples";
}

} // namespace
} // namespace compiler::testing
