// The parameter file that `tune` writes, read back, and the source of the built-in weights
// (eval/defaults.cpp) written from a vector of weights: the way a tuning run becomes a build.
#pragma once

#include <string>

#include "eval/params.h"

// Reads a parameter file in the form WriteParamFile gives it: one line per record of
// ParamTable, in table order, holding the record's name and then each of its values after one
// blank, and a line end after every line. A carriage return ending a line is allowed. On
// failure `error` names the line and what is wrong with it, and `v` is left as it was.
bool ReadParamFile(const std::string& path, ParamVector& v, std::string& error);

// Writes `to` as a copy of the defaults source `from` in which every number of the
// DefaultParams initialiser is v's value at its place; comments and layout are kept. Every
// comment line that opens with record names must stand where those records begin. With
// `expected`, the file's own numbers must be those (a file edited since the build is refused).
// On failure `error` says why and nothing is written.
bool WriteDefaultsFile(const std::string& from, const std::string& to, const ParamVector& v,
                       std::string& error, const ParamVector* expected = nullptr);
