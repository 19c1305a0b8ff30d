// vexa-write-defaults: turns a parameter file that `tune` wrote into the built-in weights.
//
//   vexa-write-defaults PARAMFILE [--defaults eval/defaults.cpp] [--out FILE]
//
// Reads PARAMFILE (a "vexa.txt" or one of its numbered copies) and rewrites the defaults
// source with its values, comments and layout kept; --out defaults to the --defaults file
// itself, so that rebuilding after it gives an engine with the tuned weights. A parameter file
// with a wrong name, a wrong count of values or a non-number is refused with the line named,
// and nothing is written.
#include <string>

#include "eval/params.h"
#include "platform/console.h"
#include "tools/format.h"
#include "tuner/paramfile.h"
#include "uci/arguments.h"

namespace {

ProgramDescription writeDefaultsProgram() {
    ProgramDescription program;
    program.name = VEXA_TOOL_NAME;
    program.about = std::string(VEXA_TOOL_NAME) +
                    ": writes the values of a parameter file that `tune` wrote into the built-in\n"
                    "weights' source, comments and layout kept; a rebuild then plays with those weights.\n"
                    "A faulty file is refused with its line named, and nothing is written.\n";
    program.forms = {CommandForm{
        "",
        "",
        {PositionalArgument("PARAMFILE", "a \"vexa.txt\" or one of its numbered copies").mandatory(),
         OptionArgument("--defaults", "FILE", "the source to rewrite (default eval/defaults.cpp)"),
         OptionArgument("--out", "FILE", "where to write it (default: the --defaults file itself)")}}};
    return program;
}

}  // namespace

int main(int argc, char** argv) {
    const ProgramDescription program = writeDefaultsProgram();
    const CommandLine given = ParseCommandLine(program, argc, argv);
    if (const int status = AnswerCommandLine(program, given); status != COMMAND_LINE_RUNS) return status;
    const std::string params = given.text("PARAMFILE");
    const std::string defaults = given.text("--defaults", "eval/defaults.cpp");
    const std::string out = given.text("--out", defaults);

    InitParams();
    ParamVector v;
    std::string error;
    if (!ReadParamFile(params, v, error) || !WriteDefaultsFile(defaults, out, v, error)) {
        WriteText(Formatted("%s; nothing written\n", error.c_str()));
        return 1;
    }
    int changed = 0;
    for (int i = 0; i < ParamCount; i++) changed += v[i] != DefaultParams[i];
    WriteText(Formatted("wrote %s: %d of %d values differ from this program's built-in ones\n",
                        out.c_str(), changed, ParamCount));
    return 0;
}
