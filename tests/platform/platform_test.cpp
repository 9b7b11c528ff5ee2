/*
 * Tests the platform layer: path resolution under a settable root, the system facts that tests can
 * override, the network facts read from kernel files found through that root, text-encoding round
 * trips, and the log sink. Paths and SystemInfo keep static state shared by every test, so each
 * test that changes it ends with ResetRoot or Reset. Without that, a later test would see the
 * overrides.
 */
#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/TextEncoding.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace quill;

TEST(Paths, ResolvesUnderTheRoot) {
  // The root's trailing slash is not doubled: "/tmp/q/" with "/Library/Caches/KRT/" gives
  // "/tmp/q/Library/Caches/KRT/", while the root "/" leaves a path unchanged.
  Paths::SetRoot("/tmp/q/");
  EXPECT_EQ(Paths::Resolve("/Library/Caches/KRT/"), "/tmp/q/Library/Caches/KRT/");
  Paths::SetRoot("/");
  EXPECT_EQ(Paths::Resolve("/tmp"), "/tmp");
  Paths::ResetRoot();
}

// Without a root, the macOS folder moves to the state folder and nothing else moves.
TEST(Paths, WithoutARootLibraryIsTheStateFolder) {
  // Setting the root to "/" counts as having no root, which turns on the move of the Library
  // folder.
  Paths::SetRoot("/");
  const std::string state = Paths::kStateFolder;
  // "/LibraryX/a" stays put, so only the whole component "/Library" is replaced, not any path that
  // begins with those characters.
  const std::pair<const char*, std::string> cases[] = {
      {"/Library/Caches/KRT/", state + "/Caches/KRT/"},
      {"/Library/Preferences/KRT.MeridiaPrinterV2.plist", state + "/Preferences/KRT.MeridiaPrinterV2.plist"},
      {"/Library", state},
      {"/LibraryX/a", "/LibraryX/a"},
      {"/etc/quill/keys", "/etc/quill/keys"},
      {"/tmp/w.xml", "/tmp/w.xml"},
      {"/proc/net/route", "/proc/net/route"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(Paths::Resolve(path), expected) << path;
  Paths::ResetRoot();
}

TEST(SystemInfo, VersionDefaultsToNewestAndCanBeSet) {
  EXPECT_TRUE(SystemInfo::Version().AtLeast(10, 15));
  // AtLeast is inclusive: at 10.6 it holds for (10, 6) and fails for (10, 7).
  SystemInfo::SetVersion({10, 6});
  EXPECT_TRUE(SystemInfo::Version().AtLeast(10, 6));
  EXPECT_FALSE(SystemInfo::Version().AtLeast(10, 7));
  SystemInfo::SetUserName("alice");
  EXPECT_EQ(SystemInfo::UserName(), "alice");
  SystemInfo::Reset();
  EXPECT_TRUE(SystemInfo::Version().AtLeast(10, 15));
}

// The routing table and the interface folder as the kernel shows them, under a test root.
class SystemInfoNetwork : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary root, so "proc/net/route" and "sys/class/net" are looked up
  // inside it and not on the real machine.
  void SetUp() override { Paths::SetRoot(dir_.path().string()); }
  // Both are reset because these tests replace the route and interface answers.
  void TearDown() override {
    Paths::ResetRoot();
    SystemInfo::Reset();
  }
  // Each value ends in a newline, as the kernel's files do, so the reader must strip it.
  void Interface(const std::string& name, const std::string& type, const std::string& address) {
    dir_.Write("sys/class/net/" + name + "/type", type + "\n");
    dir_.Write("sys/class/net/" + name + "/address", address + "\n");
  }
  static std::string Routes(const std::string& rows) {
    return "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n" +
           rows;
  }

  quill::testing::TempDir dir_;
};

TEST_F(SystemInfoNetwork, DefaultRouteIsTheUpRouteToEverywhereWithTheLowestMetric) {
  struct Case {
    std::string rows;
    std::string expected;
  };
  // In the second case both rows are up default routes; metric 100 beats 600, so eth0 wins over
  // wlan0.
  const std::vector<Case> cases = {
      // A network route (mask not 0) is no default route.
      {"docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
       "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      {"wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      // A route that is down (flag 1 clear) does not count; a short row is skipped.
      {"eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\nbroken\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    dir_.Write("proc/net/route", Routes(c.rows));
    EXPECT_EQ(SystemInfo::DefaultRouteInterface(), c.expected) << c.rows;
  }
  // A missing route file gives an empty name rather than a failure. After that, the set value
  // replaces reading the file.
  std::filesystem::remove(dir_.path() / "proc/net/route");
  EXPECT_EQ(SystemInfo::DefaultRouteInterface(), "");
  SystemInfo::SetDefaultRouteInterface("tun0");
  EXPECT_EQ(SystemInfo::DefaultRouteInterface(), "tun0");
}

TEST_F(SystemInfoNetwork, InterfacesWithTheirTypesAndAddressesSortedByName) {
  // Hex is accepted in either case ("1B" and "aa"). The all-zero address of lo still counts as an
  // address, but the empty one of tun0 does not.
  Interface("wlan0", "1", "52:54:00:12:34:56");
  Interface("eth0", "1", "00:1B:21:aa:bb:cc");
  Interface("lo", "772", "00:00:00:00:00:00");
  Interface("tun0", "65534", "");
  Interface("odd0", "1", "00:1b:21:aa:bb");  // five bytes: no address
  const std::vector<NetworkInterface> expected = {
      {"eth0", 1, std::array<uint8_t, 6>{0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc}},
      {"lo", 772, std::array<uint8_t, 6>{}},
      {"odd0", 1, std::nullopt},
      {"tun0", 65534, std::nullopt},
      {"wlan0", 1, std::array<uint8_t, 6>{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}},
  };
  EXPECT_EQ(SystemInfo::NetworkInterfaces(), expected);

  std::filesystem::remove_all(dir_.path() / "sys");
  EXPECT_TRUE(SystemInfo::NetworkInterfaces().empty());
  // Values that are set come back sorted too: "b" then "a" reads back as "a" first.
  SystemInfo::SetNetworkInterfaces(std::vector<NetworkInterface>{{"b", 1, std::nullopt},
                                                                 {"a", 1, std::nullopt}});
  ASSERT_EQ(SystemInfo::NetworkInterfaces().size(), 2u);
  EXPECT_EQ(SystemInfo::NetworkInterfaces()[0].name, "a");
}

TEST(SystemInfo, ClockAndProcessIdCanBeSet) {
  const TimeOfDay before = SystemInfo::CurrentTime();
  EXPECT_GT(before.seconds, 1600000000);  // the real clock
  EXPECT_LT(before.microseconds, 1000000);
  EXPECT_GT(SystemInfo::ProcessId(), 0);
  SystemInfo::SetCurrentTime(TimeOfDay{12, 34});
  SystemInfo::SetProcessId(99);
  EXPECT_EQ(SystemInfo::CurrentTime(), (TimeOfDay{12, 34}));
  EXPECT_EQ(SystemInfo::ProcessId(), 99);
  SystemInfo::Reset();
  EXPECT_GE(SystemInfo::CurrentTime().seconds, before.seconds);
  // This assumes the real process id is not 99.
  EXPECT_NE(SystemInfo::ProcessId(), 99);
}

TEST(TextEncoding, ConvertsBetweenTheNumberedEncodings) {
  struct Case {
    std::string in;
    TextEncodingId from;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"Caf\xE9", kEncodingISOLatin1, "Caf\xC3\xA9"},
      {"Caf\x8E", kEncodingMacRoman, "Caf\xC3\xA9"},
      {"\x80", kEncodingWindowsLatin1, "\xE2\x82\xAC"},
      {"\xB1", kEncodingISOLatin2, "\xC4\x85"},
      {"\x82\xA0", kEncodingShiftJIS, "\xE3\x81\x82"},
  };
  // Each case goes both ways: decoding to UTF-8 and encoding back must give the original bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(TextEncoding::Convert(c.in, c.from, kEncodingUTF8), c.utf8) << c.in;
    EXPECT_EQ(TextEncoding::Convert(c.utf8, kEncodingUTF8, c.from), c.in) << c.in;
  }
  // With an unknown source encoding there is no result, where a failed conversion might otherwise
  // look like an empty string.
  EXPECT_FALSE(TextEncoding::Convert("x", kEncodingUnknown, kEncodingUTF8));
  EXPECT_FALSE(TextEncoding::IsValidUTF8("\xC3"));
  EXPECT_TRUE(TextEncoding::IsValidUTF8("\xC3\xA9"));
}

TEST(Log, GoesToTheInstalledSink) {
  std::vector<std::string> seen;
  // SetLogSink returns the sink it replaces. Restoring it before the assertions means a failed
  // check cannot leave this lambda installed, still holding a reference to the local vector.
  auto previous = SetLogSink([&](std::string_view m) { seen.emplace_back(m); });
  // The message is formatted printf-style before it reaches the sink.
  PanelLog("KRTPPD::ReadPUJNPrefs %d", 3);
  SetLogSink(previous);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "KRTPPD::ReadPUJNPrefs 3");
}
