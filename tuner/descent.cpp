// Epochs of coordinate descent over the weights, the progress line and the parameter file.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>

#include "platform/console.h"
#include "tuner/tuner.h"

namespace {

std::string formatDouble(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

}  // namespace

void ShuffleTrainingSet(Tuner& tuner) {
    std::vector<std::string>& lines = tuner.lines;
    std::mt19937 gen(5489u);
    for (size_t i = 1; i < lines.size(); i++) {
        size_t j = UniformBelow(gen, static_cast<uint32_t>(i + 1));
        if (j != i) std::swap(lines[i], lines[j]);
    }
    tuner.cacheValid = false;
}

std::string ProgressLine(uint32_t nowMs, uint32_t startMs, double best, double j0, int index,
                         int32_t value) {
    // Unsigned difference: still right when the 32-bit clock has wrapped since the start.
    uint32_t seconds = (nowMs - startMs) / 1000;
    std::ostringstream out;
    out << std::setfill('0') << std::setw(2) << seconds / 3600 << ':' << std::setw(2)
        << seconds % 3600 / 60 << ':' << std::setw(2) << seconds % 60 << ' ';
    out << std::setfill(' ') << "      " << std::left << std::setw(8) << best << ' '
        << 100 * (best - j0) / j0 << " % Param_" << index << " = " << value << "          \r";
    return out.str();
}

// Tuning may end by a kill, so the file is written beside and then put in place in one step: a
// kill during the write leaves the last whole file, never a part of one.
constexpr const char* PARAM_FILE = "vexa.txt";
constexpr const char* PARAM_FILE_NEXT = "vexa.txt.new";

std::string ParamFileFault() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(PARAM_FILE, ec)) return "it is a folder";
    if (fs::is_directory(PARAM_FILE_NEXT, ec)) return "vexa.txt.new, written first, is a folder";
    // Opened for writing without truncating it.
    if (fs::exists(PARAM_FILE, ec) && !std::fstream(PARAM_FILE, std::ios::in | std::ios::out))
        return "it cannot be opened for writing";
    if (!std::ofstream(PARAM_FILE_NEXT, std::ios::trunc)) return "no file can be made in this folder";
    fs::remove(PARAM_FILE_NEXT, ec);
    return "";
}

void WriteParamFile(const ParamVector& v) {
    const char* next = PARAM_FILE_NEXT;
    {
        std::ofstream out(next, std::ios::trunc);
        if (!out) return;
        for (const ParamDesc& d : ParamTable) {
            std::string line = d.name;
            for (int j = 0; j < d.count; j++) {
                line += ' ';
                line += std::to_string(v[d.offset + j]);
            }
            out << line << '\n';
        }
        out.flush();
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(next, PARAM_FILE, ec);
    if (ec) std::filesystem::remove(next, ec);
}

void CopyParamFile(int epoch) {
    std::ifstream in("vexa.txt", std::ios::binary);
    std::ofstream out("vexa.txt_" + std::to_string(epoch + 1), std::ios::binary | std::ios::trunc);
    if (!out || !in) return;
    if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
}

int RunPass(Tuner& tuner, ParamVector& v, const std::vector<int>& order,
            const std::function<double()>& objective) {
    SetParams(v);
    double j0 = objective();
    double best = j0;
    int accepted = 0;
    WriteText("Algorithm:     coordinate descent\n");
    WriteText("Parameters:    " + std::to_string(ParamCount) + "\n");
    WriteText("Initial value: " + formatDouble(j0) + "\n");

    for (int i : order) {
        WriteText(ProgressLine(NowMs(), tuner.startTime, best, j0, i, v[i]));

        // A candidate is kept only when it lowers the objective strictly; NaN never does.
        auto tryStep = [&](int32_t delta) {
            ParamVector c = v;
            c[i] = static_cast<int32_t>(static_cast<uint32_t>(v[i]) + static_cast<uint32_t>(delta));
            if (c[i] == v[i]) return false;
            SetParams(c);
            double j = objective();
            if (!(j < best)) return false;
            v = std::move(c);
            best = j;
            accepted++;
            WriteText(ProgressLine(NowMs(), tuner.startTime, best, j0, i, v[i]));
            WriteParamFile(v);
            return true;
        };

        // After any accepted change the upward try comes first again.
        for (int32_t step = 1; step > 0;) {
            if (tryStep(step) || tryStep(-step)) continue;
            step /= 2;
        }
    }

    WriteText("\n\n");
    SetParams(v);
    return accepted;
}

EpochResult RunEpoch(Tuner& tuner, int k) {
    std::vector<std::string> last = std::move(tuner.lines);
    if (!ReadTrainingSet(tuner)) {
        WriteText("Cannot read games.fen: nothing to tune\n");
        return EPOCH_NOTHING_TO_TUNE;
    }
    // An empty error would be NaN, so every epoch would accept nothing and never end.
    if (!HasUsableLine(tuner)) {
        WriteText("No usable position in games.fen: nothing to tune\n");
        return EPOCH_NOTHING_TO_TUNE;
    }
    ShuffleTrainingSet(tuner);
    // The same weights over the same lines in the same order make the same pass.
    if (tuner.lastEpochUnchanged && tuner.lines == last) return EPOCH_CONVERGED;
    WriteText("Epoch #" + std::to_string(k) + "\n");
    ParamVector v = Params;
    tuner.startTime = NowMs();
    std::vector<int> order(ParamCount);
    for (int i = 0; i < ParamCount; i++) order[i] = i;
    const int accepted = RunPass(tuner, v, order, [&tuner] { return Objective(tuner); });
    tuner.lastEpochUnchanged = accepted == 0;
    if (accepted == 0 && tuner.copied == v) return EPOCH_UNCHANGED;
    // Without a change "vexa.txt" may still be a file of an earlier run.
    if (accepted == 0) WriteParamFile(v);
    CopyParamFile(k);
    tuner.copied = v;
    return accepted ? EPOCH_CHANGED : EPOCH_UNCHANGED;
}

void Tune() {
    // What a kill in the middle of a write left behind.
    std::error_code ec;
    std::filesystem::remove(PARAM_FILE_NEXT, ec);
    const std::string fault = ParamFileFault();
    if (!fault.empty()) {
        WriteText("Cannot write vexa.txt (" + fault + "): nothing to tune\n");
        return;
    }
    auto tuner = std::make_unique<Tuner>();
    for (int k = 0;; k++) {
        const EpochResult result = RunEpoch(*tuner, k);
        if (result == EPOCH_NOTHING_TO_TUNE) return;
        if (result == EPOCH_CONVERGED) {
            WriteParamFile(Params);
            WriteText("The weights have converged: epoch #" + std::to_string(k - 1) +
                      " changed none of them; vexa.txt holds them\n");
            return;
        }
    }
}
