// The quill command as a user runs it: output, JSON and exit statuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/Run.h"
#include "support/TempDir.h"

using quill::testing::ExamplePath;
using quill::testing::RunQuill;

TEST(HeaderCommand, PrintsTheHeaderAndTheNameTest) {
  auto run = RunQuill({"header", ExamplePath("QuillSample.ppd"), "--names", "X.PPD,QUILLS01.PPD"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Model name:         Quill Press 9000\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PC file name test:  passed\n"), std::string::npos) << run.out;
}

TEST(HeaderCommand, Json) {
  quill::testing::TempDir dir;
  // Only the PPD-Adobe line and a model name, so every other header field has nothing to show.
  const std::string path = dir.Write("p.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n");
  auto run = RunQuill({"header", path, "--json"});
  ASSERT_EQ(run.status, 0);
  auto json = nlohmann::json::parse(run.out);
  EXPECT_EQ(json["model_name"], "M");
  // With no PC file name in the file and no --names given, both the name and the result of its
  // test come out as null.
  EXPECT_TRUE(json["pc_file_name"].is_null());
  EXPECT_TRUE(json["pc_file_name_ok"].is_null());
  // Exactly eight keys although the file sets two, so absent fields are written as null rather
  // than left out.
  EXPECT_EQ(json.size(), 8u);

  // NO.PPD does not match the sample's PC file name, so the test result is false rather than null.
  auto named = RunQuill({"header", ExamplePath("QuillSample.ppd"), "--json", "--names", "NO.PPD"});
  EXPECT_EQ(nlohmann::json::parse(named.out)["pc_file_name_ok"], false);
}

TEST(HeaderCommand, ExitStatuses) {
  quill::testing::TempDir dir;
  auto missing = RunQuill({"header", dir.path().string() + "/missing.ppd"});
  EXPECT_EQ(missing.status, 2);
  // A missing file is an argument error, status 2, and the whole of standard error is one line
  // naming the path.
  EXPECT_EQ(missing.err, "quill: cannot read " + dir.path().string() + "/missing.ppd: no such file\n");

  auto not_ppd = RunQuill({"header", dir.Write("t.txt", "plain text\n")});
  // A readable file that is no PPD is a finding, status 1, not a usage error.
  EXPECT_EQ(not_ppd.status, 1);
  EXPECT_NE(not_ppd.err.find("t.txt: not a PPD: it does not begin with *PPD-Adobe"), std::string::npos)
      << not_ppd.err;

  EXPECT_EQ(RunQuill({"header"}).status, 2);
  EXPECT_EQ(RunQuill({"nonsense"}).status, 2);
}
