#!/bin/sh
# Self-play tuning data: tools/selfplay.sh SEED PAIRS OUTDIR [NODES] [PARALLEL]
#
# Run from the checkout with a release build in build/; uses build/vexa-popcnt and
# build/vexa-selfplay-data. Writes into OUTDIR: the engine played (a frozen copy), PAIRS random
# openings, the games (two per opening, each side once with White) and games.fen.
#
# The same seed and engine give the same games: every move is searched to a fixed node count on
# one thread. An engine process keeps its pawn cache from game to game, so a game can depend on
# the games its process played before; the openings are therefore dealt to PARALLEL matches of
# one game at a time, each playing its share in a fixed order, rather than to one match whose
# slots take games as they come free.
#
# The run may be stopped at any time (kill the matches); EXTRACT_ONLY=1 with the same arguments
# then reads the games finished so far.
set -eu
SEED=$1
PAIRS=$2
OUT=$3
NODES=${4:-8000}
PARALLEL=${5:-6}
SHARED=${SHARED:-../shared}
mkdir -p "$OUT"
if [ "${EXTRACT_ONLY:-0}" != 1 ]; then
    cp build/vexa-popcnt "$OUT/vexa"
    build/vexa-selfplay-data openings --book "$SHARED/openings/balanced-8ply.epd" \
        --count "$PAIRS" --seed "$SEED" --out "$OUT/openings.epd"
    k=0
    while [ "$k" -lt "$PARALLEL" ]; do
        awk -v n="$PARALLEL" -v k="$k" 'NR % n == k' "$OUT/openings.epd" > "$OUT/openings-$k.epd"
        rm -f "$OUT/games-$k.pgn"
        count=$(wc -l < "$OUT/openings-$k.epd")
        # Both sides are the same program; the second copy's smaller table makes its searches
        # differ, so the two games of an opening are not one game played twice.
        "$SHARED/tools/uci-match/uci-match" \
            --engine cmd="$OUT/vexa" name=vexa-a option.Hash=16 option.Threads=1 \
            --engine cmd="$OUT/vexa" name=vexa-b option.Hash=3 option.Threads=1 \
            --nodes "$NODES" --games "$count" --concurrency 1 \
            --openings "$OUT/openings-$k.epd" --seed "$SEED" --pgn "$OUT/games-$k.pgn" \
            --progress 0 > "$OUT/match-$k.out" 2>&1 &
        k=$((k + 1))
    done
    wait
fi
k=0
: > "$OUT/games.pgn"
while [ "$k" -lt "$PARALLEL" ]; do
    [ -f "$OUT/games-$k.pgn" ] && cat "$OUT/games-$k.pgn" >> "$OUT/games.pgn"
    k=$((k + 1))
done
build/vexa-selfplay-data extract --pgn "$OUT/games.pgn" --seed "$SEED" --out "$OUT/games.fen"
