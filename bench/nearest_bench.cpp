// The "did you mean" of a mistyped option key, on the large generated vendor PPD (2,000 pop-ups,
// 400 booleans, 100 ranges, 100 job notes): what an unknown -o key costs beyond the parse.
//   BM_FoundKey:    finding a key typed in the wrong letter case (the walk over every control)
//   BM_UnknownKey:  the refusal with its nearest key (the walk plus the edit distances)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "LargeVendorPPD.h"
#include "LoadedPPD.h"

namespace {

struct LargePPD {
  std::filesystem::path path;
  std::unique_ptr<quill::cli::LoadedPPD> loaded;

  LargePPD() {
    path = std::filesystem::temp_directory_path() / "quill-nearest-bench.ppd";
    std::ofstream(path) << ppdbench::MakeVendorPPD({.popups = 2000,
                                          .optionsPerPopup = 10,
                                          .booleans = 400,
                                          .ranges = 100,
                                          .jobNotes = 100,
                                          .constraints = 30000});
    loaded = std::make_unique<quill::cli::LoadedPPD>(path.string(), kParseOrphans | kParseHidden);
  }
  ~LargePPD() { std::filesystem::remove(path); }
};

LargePPD& Large() {
  static LargePPD ppd;
  return ppd;
}

void BM_FoundKey(benchmark::State& state) {
  quill::cli::LoadedPPD& loaded = *Large().loaded;
  for (auto _ : state) benchmark::DoNotOptimize(loaded.FindTyped("krpopup1999"));
}
BENCHMARK(BM_FoundKey)->Unit(benchmark::kMicrosecond);

void BM_UnknownKey(benchmark::State& state) {
  quill::cli::LoadedPPD& loaded = *Large().loaded;
  std::string message;
  for (auto _ : state) {
    try {
      loaded.RefuseUnknownKey("KRPopop1999");
    } catch (const quill::cli::UsageError& refused) {
      message = refused.message;
    }
  }
  state.SetLabel(message.substr(message.find(';') + 2));
}
BENCHMARK(BM_UnknownKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
