#!/bin/sh
# Games of Vexa at a level against Stockfish at the same UCI_Elo:
#   tools/levelmatch.sh ELO PAIRS TC SEED OUTDIR [CONCURRENCY] [extra uci-match words...]
#
# Run from the checkout with a release build in build/ and Debian's stockfish installed; uses
# ../shared/tools/uci-match and ../shared/openings. Both engines play on one thread with 16 MiB
# of Hash; PAIRS openings, each played once with either colour. Writes OUTDIR/ELO-SEED.pgn and
# OUTDIR/ELO-SEED.log, whose last RESULT line is the chunk's score from Vexa's side. A chunk
# with its own seed draws its own openings, so chunks add up. The guide's calibration table
# is the sum of chunks at 60+0.6:
#   tools/levelmatch.sh 2000 50 60+0.6 3701 calibration 8
# and the tuning runs used 10+0.1.
set -eu
ELO=$1
PAIRS=$2
TC=$3
SEED=$4
OUT=$5
CONCURRENCY=${6:-4}
shift 5
[ $# -gt 0 ] && shift
SHARED=${SHARED:-../shared}
STOCKFISH=${STOCKFISH:-/usr/games/stockfish}
ENGINE=${ENGINE:-build/vexa-popcnt}
mkdir -p "$OUT"
"$SHARED/tools/uci-match/uci-match" \
    --engine cmd="$ENGINE" name="Vexa $ELO" option.Hash=16 option.Threads=1 \
        option.UCI_LimitStrength=true option.UCI_Elo="$ELO" \
    --engine cmd="$STOCKFISH" name="Stockfish $ELO" option.Hash=16 option.Threads=1 \
        option.UCI_LimitStrength=true option.UCI_Elo="$ELO" \
    --games "$PAIRS" --concurrency "$CONCURRENCY" --tc "$TC" \
    --openings "$SHARED/openings/balanced-8ply.epd" --seed "$SEED" \
    --pgn "$OUT/$ELO-$SEED.pgn" --progress 0 "$@" > "$OUT/$ELO-$SEED.log" 2>&1
grep RESULT "$OUT/$ELO-$SEED.log" | tail -1
