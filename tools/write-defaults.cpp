// vexa-write-defaults: turns a parameter file that `tune` wrote into the built-in weights.
//
//   vexa-write-defaults PARAMFILE [--defaults eval/defaults.cpp] [--out FILE]
//
// Reads PARAMFILE (a "vexa.txt" or one of its numbered copies) and rewrites the defaults
// source with its values, comments and layout kept; --out defaults to the --defaults file
// itself, so that rebuilding after it gives an engine with the tuned weights. A parameter file
// with a wrong name, a wrong count of values or a non-number is refused with the line named,
// and nothing is written.
#include <cstdio>
#include <string>

#include "eval/params.h"
#include "tuner/paramfile.h"

int main(int argc, char** argv) {
    std::string params, defaults = "eval/defaults.cpp", out;
    bool usable = true;
    for (int i = 1; i < argc && usable; i++) {
        const std::string a = argv[i];
        if ((a == "--defaults" || a == "--out") && i + 1 < argc) (a == "--out" ? out : defaults) = argv[++i];
        else if (params.empty() && a.rfind("--", 0) != 0) params = a;
        else usable = false;
    }
    if (!usable || params.empty()) {
        std::printf("usage: vexa-write-defaults PARAMFILE [--defaults eval/defaults.cpp] [--out FILE]\n");
        return 2;
    }
    if (out.empty()) out = defaults;

    InitParams();
    ParamVector v;
    std::string error;
    if (!ReadParamFile(params, v, error) || !WriteDefaultsFile(defaults, out, v, error)) {
        std::printf("%s; nothing written\n", error.c_str());
        return 1;
    }
    int changed = 0;
    for (int i = 0; i < ParamCount; i++) changed += v[i] != DefaultParams[i];
    std::printf("wrote %s: %d of %d values differ from this program's built-in ones\n",
                out.c_str(), changed, ParamCount);
    return 0;
}
