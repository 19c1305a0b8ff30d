/*
 * Runs the board and parameter set-up once, before GoogleTest runs any test.
 */
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/params.h"

int main(int argc, char** argv) {
    initBitboards();
    initKeys();
    InitParams();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
