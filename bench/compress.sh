#!/usr/bin/env bash
# Builds romweld and the compression benchmark, writes the corpus of
# realistic assets and prints ratio, speed and the gap to the optimum
# against gzip -9. Usage: bench/compress.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release >/dev/null
cmake --build build/release -j "$(nproc)" --target romweld compress_bench compress_corpus >/dev/null
corpus=build/release/compress-corpus
rm -rf "$corpus"
build/release/compress_corpus "$corpus"
build/release/compress_bench build/release/romweld "$corpus" "${1:-5}"
