// Epochs of coordinate descent over the weights, the progress line and the parameter file.
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>

#include "board/console.h"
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

void WriteParamFile(const ParamVector& v) {
    // Tuning ends when it is killed, so the file is written beside and then put in place in one
    // step: a kill during the write leaves the last whole file, never a part of one.
    const char* next = "vexa.txt.new";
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
    std::filesystem::rename(next, "vexa.txt", ec);
    if (ec) std::filesystem::remove(next, ec);
}

void CopyParamFile(int epoch) {
    std::ifstream in("vexa.txt", std::ios::binary);
    std::ofstream out("vexa.txt_" + std::to_string(epoch + 1), std::ios::binary | std::ios::trunc);
    if (!out || !in) return;
    if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
}

void RunPass(Tuner& tuner, ParamVector& v, const std::vector<int>& order,
             const std::function<double()>& objective) {
    SetParams(v);
    double j0 = objective();
    double best = j0;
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
}

bool RunEpoch(Tuner& tuner, int k) {
    if (!ReadTrainingSet(tuner)) {
        WriteText("Cannot read games.fen: nothing to tune\n");
        return false;
    }
    // An empty error would be NaN, so every epoch would accept nothing and never end.
    if (!HasUsableLine(tuner)) {
        WriteText("No usable position in games.fen: nothing to tune\n");
        return false;
    }
    WriteText("Epoch #" + std::to_string(k) + "\n");
    ShuffleTrainingSet(tuner);
    ParamVector v = Params;
    tuner.startTime = NowMs();
    std::vector<int> order(ParamCount);
    for (int i = 0; i < ParamCount; i++) order[i] = i;
    RunPass(tuner, v, order, [&tuner] { return Objective(tuner); });
    CopyParamFile(k);
    return true;
}

void Tune() {
    auto tuner = std::make_unique<Tuner>();
    for (int k = 0; RunEpoch(*tuner, k); k++) {
    }
}
