// Writing out a full activity buffer (10,000 lines: join, gzip -9, temporary
// file, rename) against zlib's gzip -9 of the same text alone. The counter
// "ratio_to_gzip9" is the write-out's time over the compression's.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_root.h"
#include "core/paths.h"
#include "platform/driver.h"
#include "tracking/activities_manager.h"
#include "tracking/logger.h"

namespace {

constexpr int buffer_lines = 10'000;

std::vector<std::string> sample_lines() {
  std::vector<std::string> lines;
  lines.reserve(buffer_lines);
  const char* const apps[] = {"chrome", "code", "slack", "outlook", "explorer", "firefox"};
  for (int i = 0; i < buffer_lines; ++i) {
    const std::string app = apps[i % std::size(apps)];
    lines.push_back(app + ",12." + std::to_string(i % 7) + ".0.1,," + app + " - document " + std::to_string(i % 97) +
                    ",https://example.com/path/" + std::to_string(i % 389) + "?q=" + std::to_string(i) +
                    ",2026-03-01 09:" + std::to_string(10 + i % 50) +
                    ":00,2026-03-01 09:" + std::to_string(10 + i % 50) + ":07,,,,,\r\n");
  }
  return lines;
}

// The reference: one gzip member at level 9 of the text, as zlib makes it.
void gzip9(const std::string& text, std::vector<unsigned char>& out) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  out.resize(deflateBound(&stream, static_cast<uLong>(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  benchmark::DoNotOptimize(out.data());
}

void BM_ActivityWriteOut10000Lines(benchmark::State& state) {
  bench_root root;
  const std::vector<std::string> lines = sample_lines();
  std::string text;
  for (const auto& line : lines) text += line;
  std::vector<unsigned char> reference;
  qv::activities_manager manager;
  using clock = std::chrono::steady_clock;
  clock::duration write_out{};
  clock::duration compression{};

  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& line : lines) manager.append(line);
    const auto reference_start = clock::now();
    gzip9(text, reference);
    compression += clock::now() - reference_start;
    state.ResumeTiming();

    const auto start = clock::now();
    logger::write_current_log_to_disk(manager);
    write_out += clock::now() - start;

    state.PauseTiming();
    std::filesystem::remove_all(activities_directory());
    state.ResumeTiming();
  }
  state.counters["ratio_to_gzip9"] =
      compression.count() > 0 ? static_cast<double>(write_out.count()) / static_cast<double>(compression.count()) : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ActivityWriteOut10000Lines)->Unit(benchmark::kMillisecond);

void BM_Gzip9Of10000Lines(benchmark::State& state) {
  const std::vector<std::string> lines = sample_lines();
  std::string text;
  for (const auto& line : lines) text += line;
  std::vector<unsigned char> out;
  for (auto _ : state) gzip9(text, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Gzip9Of10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
