// Reading the parameter file and writing eval/defaults.cpp from a vector of weights.
#include "tuner/paramfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Any run of white space separates words, so extra blanks are accepted; a blank line gives no
// words at all.
std::vector<std::string> splitBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A signed decimal that fits 32 bits, and nothing else.
bool parseValue(const std::string& text, int32_t& value) {
    // An empty text is refused too: its text[0] is the terminating null, so `digits` is 0 and
    // equals the size. A lone "-" has `digits` 1 and size 1.
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    const long long x = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || x < INT32_MIN || x > INT32_MAX) return false;
    value = static_cast<int32_t>(x);
    return true;
}

std::string lineName(const std::string& path, size_t index) {
    return path + " line " + std::to_string(index + 1) + ": ";
}

// The lines of a file; `ended` tells whether the last one has its line end.
bool readLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
               bool& ended) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // An empty file counts as ended, so a false `ended` means that at least one line was stored.
    ended = true;
    for (std::string line; std::getline(in, line);) {
        // A getline that stops at a newline leaves eof unset, even when that newline is the file's
        // last byte; a last line without its end sets it.
        ended = !in.eof();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// The record names a comment line of the initialiser opens with: "// Mid_Pawn: text" names
// one, "// Mid_RookOpen, Mid_Rook7th" two, and a comment that opens with anything else none.
std::vector<std::string> openingNames(const std::string& comment) {
    std::vector<std::string> names;
    size_t at = 0;
    for (;;) {
        const size_t end = comment.find_first_of(":, ", at);
        const std::string word = comment.substr(at, end - at);
        if (word.rfind("Mid_", 0) != 0 && word.rfind("End_", 0) != 0) return names;
        names.push_back(word);
        // Only a comma directly after a name leads on to another: "Mid_Pawn: text" stops at the
        // colon, while "Mid_RookOpen, Mid_Rook7th" goes round again from the second name.
        if (end == std::string::npos || comment[end] != ',') return names;
        at = comment.find_first_not_of(' ', end + 1);
        if (at == std::string::npos) return names;
    }
}

// Gives -1 when no record starts at the offset, for instance when it falls in the middle of one.
int recordAt(int offset) {
    for (int k = 0; k < PARAM_RECORDS; k++)
        if (ParamTable[k].offset == offset) return k;
    return -1;
}

}  // namespace

bool ReadParamFile(const std::string& path, ParamVector& v, std::string& error) {
    std::vector<std::string> lines;
    bool ended;
    if (!readLines(path, lines, error, ended)) return false;
    // `tune` ends every line; a last line without its end was cut short while it was written,
    // and may still look whole ("End_Tempo 2" for "End_Tempo 20").
    if (!ended) {
        error = lineName(path, lines.size() - 1) + "no line end: the file was cut short";
        return false;
    }
    // Values collect here and reach `v` only after the last line has passed, which keeps `v`
    // untouched on failure.
    ParamVector read(ParamCount);
    for (size_t k = 0; k < lines.size() || k < PARAM_RECORDS; k++) {
        if (k >= lines.size()) {
            error = lineName(path, k) + "missing, expected " + ParamTable[k].name;
            return false;
        }
        if (k >= PARAM_RECORDS) {
            error = lineName(path, k) + "after the last record, " +
                    ParamTable[PARAM_RECORDS - 1].name;
            return false;
        }
        const ParamDesc& d = ParamTable[k];
        const std::vector<std::string> words = splitBlanks(lines[k]);
        if (words.empty() || words[0] != d.name) {
            error = lineName(path, k) + "expected " + d.name + ", found \"" +
                    (words.empty() ? "" : words[0]) + "\"";
            return false;
        }
        // `words` is not empty here, so taking off the name cannot wrap below zero.
        if (static_cast<int>(words.size()) - 1 != d.count) {
            error = lineName(path, k) + d.name + " has " + std::to_string(words.size() - 1) +
                    " values, expected " + std::to_string(d.count);
            return false;
        }
        for (int j = 0; j < d.count; j++)
            if (!parseValue(words[j + 1], read[d.offset + j])) {
                error = lineName(path, k) + "value " + std::to_string(j + 1) + " of " + d.name +
                        ", \"" + words[j + 1] + "\", is not a 32-bit integer";
                return false;
            }
    }
    v = std::move(read);
    return true;
}

// All edits are made on the lines in memory, and `to` is opened only once the whole initialiser
// has passed, so it may name the same file as `from`.
bool WriteDefaultsFile(const std::string& from, const std::string& to, const ParamVector& v,
                       std::string& error, const ParamVector* expected) {
    std::vector<std::string> lines;
    bool ended;
    // `ended` is not consulted here: the output loop gives every line a line feed, the last one
    // included.
    if (!readLines(from, lines, error, ended)) return false;
    // Must come before the rows, which read `v` at every index below ParamCount.
    if (static_cast<int>(v.size()) != ParamCount) {
        error = "the weights have " + std::to_string(v.size()) + " values, expected " +
                std::to_string(ParamCount);
        return false;
    }

    size_t k = 0;
    while (k < lines.size() && lines[k].find("DefaultParams[] = {") == std::string::npos) k++;
    if (k == lines.size()) {
        error = from + ": no DefaultParams initialiser";
        return false;
    }
    int next = 0;  // index of the next value
    // Starts on the line after the opening one and stops at a "};" in the first column; an
    // indented one would be taken for a row.
    for (k++; k < lines.size() && lines[k].rfind("};", 0) != 0; k++) {
        std::string& line = lines[k];
        const size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos) continue;
        if (line.compare(text, 2, "//") == 0) {
            const size_t words = line.find_first_not_of(' ', text + 2);
            const std::vector<std::string> names =
                words == std::string::npos ? std::vector<std::string>{} : openingNames(line.substr(words));
            // The first name must be the record that starts at the next value, and further names
            // the records that follow it in the table.
            const int first = names.empty() ? 0 : recordAt(next);
            for (size_t j = 0; j < names.size(); j++)
                if (first < 0 || first + j >= PARAM_RECORDS || names[j] != ParamTable[first + j].name) {
                    error = lineName(from, k) + names[j] + " does not begin at value " +
                            std::to_string(next);
                    return false;
                }
            continue;
        }
        // A row of values, each written as " %4d," after a three-blank indent.
        std::string row = "   ";
        // A cell may have blanks before its number but nothing after it, so a comment behind the
        // values is refused as not a number.
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            if (cell.find_first_not_of(' ') == std::string::npos) continue;
            int32_t old;
            if (!parseValue(cell.substr(cell.find_first_not_of(' ')), old)) {
                error = lineName(from, k) + "\"" + cell + "\" is not a number";
                return false;
            }
            // Tested before `next` is used as an index, so one value too many is reported instead
            // of read past the end.
            if (next == ParamCount) {
                error = lineName(from, k) + "more than " + std::to_string(ParamCount) + " values";
                return false;
            }
            if (expected && old != (*expected)[next]) {
                error = lineName(from, k) + "value " + std::to_string(next) + " is " +
                        std::to_string(old) + ", not the built-in " +
                        std::to_string((*expected)[next]);
                return false;
            }
            // The longest text, for -2147483648, takes 14 bytes: a blank, 11 characters, the comma
            // and the null.
            char text[24];
            std::snprintf(text, sizeof text, " %4d,", v[next++]);
            row += text;
        }
        line = row;
    }
    // Reaching the end of the lines means that no closing "};" was found, even if the count is
    // right.
    if (k == lines.size() || next != ParamCount) {
        error = from + ": the initialiser holds " + std::to_string(next) + " values, expected " +
                std::to_string(ParamCount);
        return false;
    }

    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    // Pushes buffered output to the file first, so that a failed write shows in the stream state
    // tested next.
    out.flush();
    if (!out) {
        error = "cannot write " + to;
        return false;
    }
    return true;
}
