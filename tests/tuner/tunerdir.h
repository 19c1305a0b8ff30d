// The tuner's files are relative to the current directory, so tuner tests run in a directory of
// their own, and get back the weights they started with.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "eval/params.h"
#include "testutil.h"

class TunerDirTest : public testing::Test {
protected:
    void SetUp() override {
        saved = Params;
        home = std::filesystem::current_path();
        dir = makeTempDirectory("vexa-tuner-");
        ASSERT_FALSE(dir.empty());
        std::filesystem::current_path(dir);
    }

    void TearDown() override {
        SetParams(saved);
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }

    static void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out << bytes;
    }

    static std::string readFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ParamVector saved;
    std::filesystem::path home;
    std::filesystem::path dir;
};
