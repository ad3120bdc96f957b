// Compile reports as a terminal shows them: the place as file:line:column, the source line with a
// caret under the place, and the notes that point at the cause; warnings in the same form.
#include "compile_helpers.h"

#include "compiler/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace compiler::testing {
namespace {

// One failing source and the complete text `formatReport` should give for it.
struct ReportCase {
    const char *name;
    std::string source;
    std::string expected;
};

class CompileReports : public ::testing::TestWithParam<ReportCase> {};

// Only failing compiles are checked here, so a case that compiles stops at the ASSERT instead of
// comparing its report.
TEST_P(CompileReports, ShowThePlaceAndTheCause) {
    CompileResult result = compileText(GetParam().source);
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(formatReport(result), GetParam().expected) << GetParam().source;
}

// Builds a report's first line, "test.qxa:LINE:COLUMN: error: " plus the key's text; the source
// line and caret follow in each case.
std::string error(const std::string &place, int key) {
    return "test.qxa:" + place + ": error: " + compilerMessage(key) + "\n";
}

// The source line is printed after one space and the caret line keeps any tab from the source, so
// the caret stays under the column. In ForNotClosed the last line "print 2" has 7 characters, so
// the place given is column 8, one past its end, and a note shows where the FOR began.
INSTANTIATE_TEST_SUITE_P(
    Table, CompileReports,
    ::testing::Values(
        // The message stays the one the expression compiler gave; the note says why.
        ReportCase{"StringNotClosed", "print \"hello",
                   error("1:7", 22) + " print \"hello\n       ^\ntest.qxa:1:7: note: this string is not closed\n"},
        ReportCase{"MisspeltCommand", "a = 1\n  prnt \"x\"",
                   error("2:3", 29) + "   prnt \"x\"\n   ^\ntest.qxa:2:3: note: did you mean 'print'?\n"},
        ReportCase{"MisspeltCommandInCapitalsAfterATab", "\tPRNT 1",
                   error("1:2", 29) + " \tPRNT 1\n \t^\ntest.qxa:1:2: note: did you mean 'print'?\n"},
        ReportCase{"MisspeltCommandOfTwoWords", "load imag 1, \"a.png\"",
                   error("1:1", 29) + " load imag 1, \"a.png\"\n ^\ntest.qxa:1:1: note: did you mean 'load image'?\n"},
        ReportCase{"NothingCloseToSuggest", "hello world", error("1:1", 29) + " hello world\n ^\n"},
        ReportCase{"UnknownNameWithBrackets", "print foo(3)",
                   "test.qxa:1:7: error: " + compilerMessage(49) + " " + compilerMessage(47) +
                       " 1\n print foo(3)\n       ^\ntest.qxa:1:7: note: 'foo' is not the name of a function "
                       "either\n"},
        ReportCase{"MisspeltFunction", "x# = 1.0\nprint sn(x#)",
                   "test.qxa:2:7: error: " + compilerMessage(49) + " " + compilerMessage(47) +
                       " 2\n print sn(x#)\n       ^\ntest.qxa:2:7: note: did you mean 'sin'?\n"},
        ReportCase{"StoreIntoAnArrayWithoutDim", "x(1) = 2",
                   "test.qxa:1:1: error: " + compilerMessage(49) + " " + compilerMessage(47) + " 1\n x(1) = 2\n ^\n"},
        ReportCase{"MisspeltLabel", "gosub drwa\nend\ndraw:\nreturn",
                   "test.qxa:1:7: error: " + compilerMessage(48) + " " + compilerMessage(47) +
                       " 1\n gosub drwa\n       ^\ntest.qxa:1:7: note: did you mean 'draw'?\n"},
        // A block left open: the end of the program, and where the block began.
        ReportCase{"ForNotClosed", "for i = 1 to 3\n  print i\nprint 2\n",
                   "test.qxa:3:8: error: " + compilerMessage(50) + " " + compilerMessage(47) +
                       " 3\n print 2\n        ^\ntest.qxa:1:1: note: the FOR that is not closed is here\n for i "
                       "= 1 to 3\n ^\n"},
        ReportCase{"CloserOfAnotherBlock", "do\n  if 1\n  loop",
                   error("3:3", 34) + "   loop\n   ^\ntest.qxa:2:3: note: the IF that is still open is here\n   if "
                                      "1\n   ^\n"},
        ReportCase{"ParametersOfACommand", "x = 1 : wait \"x\"",
                   "test.qxa:1:9: error: " + compilerMessage(37) + " wait " + compilerMessage(12) + " " +
                       compilerMessage(6) + "\n x = 1 : wait \"x\"\n         ^\n"},
        ReportCase{"AssignmentOfTheWrongType", "name$ = 5",
                   "test.qxa:1:7: error: " + compilerMessage(37) + " " + compilerMessage(14) +
                       "\n name$ = 5\n       ^\n"},
        ReportCase{"BadOperand", "print 1 + a.b", error("1:11", 22) + " print 1 + a.b\n           ^\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// A result with no line or column gives only "file: error: message".
TEST(CompileReports, ALineWithoutErrorLocationNamesTheFileOnly) {
    CompileResult result;
    result.file = "game.qxa";
    result.message = "Cannot read the source file game.qxa: No such file or directory";
    EXPECT_EQ(formatReport(result), "game.qxa: error: " + result.message + "\n");
}

// A source that cannot be read sets `unreadable`. The message is key 54's text, the path and the
// system's reason, or ": it is a folder" when the path names a folder.
TEST(CompileReports, ASourceThatCannotBeReadSaysWhy) {
    const std::string missing = (std::filesystem::temp_directory_path() / "zv_no_such_source.qxa").string();
    CompileResult result = compileFile(missing);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.unreadable);
    EXPECT_EQ(result.message, compilerMessage(54) + " " + missing + ": No such file or directory");
    result = compileFile(std::filesystem::temp_directory_path().string());
    EXPECT_TRUE(result.unreadable);
    EXPECT_NE(result.message.find(": it is a folder"), std::string::npos) << result.message;
}

TEST(CompileReports, CommandsWithoutAHandlerAreWarnedAboutOncePerCommand) {
    const std::string path = (std::filesystem::temp_directory_path() / "zv_report_unavailable.qxa").string();
    std::ofstream(path) << "print 1\n  refresh\nrefresh : cls\nrefresh\n";
    CompileOptions options;
    // As if this version had neither a refresh command nor cls.
    options.commandAvailable = [](int32_t code) { return code != 259 && code != 212; };
    CompileResult result = compileFile(path, options);
    std::filesystem::remove(path);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].line, 2);
    EXPECT_EQ(result.warnings[0].column, 3);
    EXPECT_EQ(result.warnings[1].line, 3);
    EXPECT_EQ(result.warnings[1].column, 11);
    // The report starts with the first warning's place, file:2:3:.
    EXPECT_EQ(formatReport(result).substr(0, result.file.size() + 5), result.file + ":2:3:");
    EXPECT_NE(formatReport(result).find("warning: 'cls' is not available in this version yet"), std::string::npos);
}

// `closestName` gives "" both when no name is close enough and when the word is exactly a name.
TEST(Suggestions, CloseNamesOnly) {
    struct Case {
        const char *word;
        const char *expected;
    } cases[] = {
        {"prnt", "print"}, {"pirnt", "print"}, {"sn", "sin"}, {"sprit", "sprite"},
        {"x", ""},         {"zzzz", ""},       {"print", ""}, // an exact name is no misspelling
    };
    const std::vector<std::string_view> names = {"print", "sin", "sprite", "input"};
    for (const Case &c : cases)
        EXPECT_EQ(closestName(c.word, names), c.expected) << c.word;
    // Swapping two neighbouring letters costs 1, not 2, and distance from the empty word is the
    // other word's length.
    EXPECT_EQ(editDistance("pirnt", "print"), 1); // neighbours swapped
    EXPECT_EQ(editDistance("", "abc"), 3);
}

// Columns count from 1. The `a` inside quotes (column 8) is skipped for the one at 13. A whole
// word `a` at 12 wins over the `a` of "ab" at 7. Letters match in any case, and a word that is not
// found gives 0.
TEST(Suggestions, ColumnsPreferWholeWordsOutsideQuotes) {
    EXPECT_EQ(columnOf("print \"a\" + a", "a"), 13);
    EXPECT_EQ(columnOf("print ab + a", "a"), 12);
    EXPECT_EQ(columnOf("PRINT X", "x"), 7);
    EXPECT_EQ(columnOf("print 1", "q"), 0);
}

} // namespace
} // namespace compiler::testing
