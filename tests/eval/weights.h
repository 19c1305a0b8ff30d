// Parameter vectors that isolate single evaluation terms. The weight tables are process-wide,
// so every test that changes them restores the defaults when it ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "eval/params.h"

inline int paramOffset(const std::string& name) {
    for (const ParamDesc& d : ParamTable)
        if (name == d.name) return d.offset;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

inline int paramCount(const std::string& name) {
    for (const ParamDesc& d : ParamTable)
        if (name == d.name) return d.count;
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

inline ParamVector defaultVector() {
    return ParamVector(DefaultParams, DefaultParams + ParamCount);
}

// Starts from all zeros (material only) or from the defaults; apply() hands it to SetParams.
class Weights {
public:
    explicit Weights(bool defaults = false)
        : v_(defaults ? defaultVector() : ParamVector(ParamCount, 0)) {}
    ~Weights() { SetParams(defaultVector()); }
    Weights(const Weights&) = delete;
    Weights& operator=(const Weights&) = delete;

    // Element i of Mid_<base> and End_<base>.
    Weights& set(const std::string& base, int i, int mid, int end) {
        v_[paramOffset("Mid_" + base) + i] = mid;
        v_[paramOffset("End_" + base) + i] = end;
        return *this;
    }
    Weights& setAll(const std::string& base, int mid, int end) {
        for (int i = 0; i < paramCount("Mid_" + base); i++) set(base, i, mid, end);
        return *this;
    }
    // Element i gets {midFactor * (i + 1), endFactor * (i + 1)}: a term that applied once
    // reads back its index plus one, and 0 means it did not apply.
    Weights& setIndexed(const std::string& base, int midFactor = 1, int endFactor = 0) {
        for (int i = 0; i < paramCount("Mid_" + base); i++)
            set(base, i, midFactor * (i + 1), endFactor * (i + 1));
        return *this;
    }
    void apply() { SetParams(v_); }

private:
    ParamVector v_;
};
