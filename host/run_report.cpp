/*
 * Composes the lines a development run ends with; both kinds of report begin with the place
 * placeOf forms and then add the cause.
 */
#include "host/run_report.h"

#include "compiler/vocabulary.h"
#include "vm/machine.h"

namespace host {

std::string placeOf(const ProgramName &program, int line) {
    if (line <= 0)
        return program.path;
    if (program.mainLines > 0 && line <= program.mainLines)
        return program.path + ":" + std::to_string(line);
    return program.path + ": line " + std::to_string(line);
}

std::string runtimeErrorReport(const vm::Machine &m, const ProgramName &program) {
    std::string text;
    if (int slot = vm::errorSlot(m.errorCode); slot >= 0)
        text = m.errorTexts[size_t(slot)];
    // The engine detail follows the error text after ": ", or stands alone when the code has no
    // text.
    if (!m.engineDetail.empty())
        text = text.empty() ? m.engineDetail : text + ": " + m.engineDetail;
    std::string report = placeOf(program, m.errorLine) + (m.warning ? ": warning " : ": error ");
    report += std::to_string(m.errorCode);
    if (!text.empty())
        report += ": " + text;
    return report;
}

std::string unavailableCommandReport(int code, int line, const ProgramName &program, const std::string &installFolder) {
    const compiler::Vocabulary vocabulary = compiler::Vocabulary::load(installFolder);
    std::string name;
    if (int k = vocabulary.commandByCode(code); k >= 0)
        name = vocabulary.commands()[size_t(k)].name;
    // Function names are tried only when no command has the code.
    for (const compiler::VocabularyEntry &function : vocabulary.functions())
        if (name.empty() && function.code == code)
            name = function.name;
    const std::string what = name.empty() ? "command " + std::to_string(code) : "'" + name + "'";
    return placeOf(program, line) + ": error: " + what +
           " is not available in this version yet; the program stopped there";
}

std::string fileNameOf(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace host
