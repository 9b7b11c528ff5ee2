// How the two-way commands word the age of data from before.
#include "panel/DataAge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quill {
namespace {

TEST(DataAge, AgesReadRoundedDownInTheirLargestWholeUnit) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0 s"},
      {0.9, "0 s"},
      {59.99, "59 s"},
      {60, "1 min"},
      {3599, "59 min"},
      {3600, "1 h"},
      {47 * 3600 + 3599, "47 h"},
      {48 * 3600, "2 days"},
      {400 * 86400.0, "400 days"},
      // A clock set back, and values no clock gives, read as no age at all or as the largest.
      {-5, "0 s"},
      {std::nan(""), "0 s"},
      {-std::numeric_limits<double>::infinity(), "0 s"},
      {1e300, "370370370 days"},
  };
  for (const Case& c : cases) EXPECT_EQ(AgeText(c.seconds), c.text) << c.seconds;
}

TEST(DataAge, NoticesNameTheAgeWhatWaitsAndWhatHoldsIt) {
  EXPECT_EQ(CachedBidiDataNotice(200, "the queue is busy with print job 12"),
            "two-way data written 3 min ago by the filter; refreshing in the background (the queue "
            "is busy with print job 12)");
  EXPECT_EQ(CachedBidiDataNotice(5, ""),
            "two-way data written 5 s ago by the filter; refreshing in the background");
  // An age that could not be learnt.
  EXPECT_EQ(CachedDataNotice("record stored", -1, "the change is stored in the background",
                             "the queue is stopped (Paused)"),
            "record stored earlier by the filter; the change is stored in the background (the "
            "queue is stopped (Paused))");
}

}  // namespace
}  // namespace quill
