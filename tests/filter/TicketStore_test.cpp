// The ticket hand-over inside the filter, without a spooler: each ticket belongs to the user who
// handed it over and to the job that took it; hand-overs of one user that interleave do not cross;
// another user can neither fill, replace, take nor delete it; a retry reads only its kept copy;
// links in the cache folder are never followed; refused and forgotten tickets go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CacheFolder.h"
#include "CommandDispatch.h"
#include "TicketStore.h"
#include "output/PostScriptInjectionSite.h"
#include "platform/Paths.h"
#include "platform/PlistLimits.h"
#include "support/TempDir.h"

namespace quill::cqf {
namespace {

namespace fs = std::filesystem;
using Piece = KRTJobTicket::Piece;

std::string Ticket(const std::string& account) {
  return *KRTJobTicket::Serialise({{kSiteJobNote, "%%KRTAccount: " + account + "\n"}});
}

class TicketStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::SetRoot(dir_.path().string());
    fs::create_directories(Cache());
    std::string error;
    cache_ = CacheFolder::Open(&error);
    ASSERT_TRUE(cache_) << error;
  }
  void TearDown() override { Paths::ResetRoot(); }

  fs::path Cache() const { return dir_.path() / "Library/Caches/KRT"; }

  static FilterJob Job(const std::string& user, const std::string& id = "",
                       const std::string& options = "", const std::string& queue = "q") {
    FilterJob job;
    job.user = user;
    job.jobId = id;
    job.queue = queue;
    job.options = options;
    return job;
  }
  static std::string NameOption(const std::string& name) {
    return std::string(kTicketNameOption) + "=" + name;
  }
  static std::string PrintOptions(const std::string& name) {
    return "PageSize=A4 " + CreatePostscriptDataFileKey() + "=/Library/Caches/KRT/" + name;
  }
  // Announces and writes `name` for `user`; the error when refused.
  std::string HandOver(const std::string& user, const std::string& name, const std::string& xml) {
    const TicketStore store(*cache_);
    std::string error;
    if (!store.Announce(Job(user), "/Library/Caches/KRT/" + name, &error)) return error;
    if (!store.Write(Job(user, "", NameOption(name)), xml, &error)) return error;
    return "";
  }
  std::string Account(const TicketLookup& got) {
    return got.status == TicketLookup::Status::kLoaded && !got.pieces.empty() ? got.pieces[0].data
                                                                             : "refused: " + got.error;
  }

  quill::testing::TempDir dir_;
  std::optional<CacheFolder> cache_;
};

TEST_F(TicketStoreTest, AJobTakesItsOwnersTicketAndARetryReadsTheKeptCopy) {
  ASSERT_EQ(HandOver("ann", "Quill.tempA", Ticket("1111")), "");
  const TicketStore store(*cache_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Account(store.Take(Job("ann", "12", PrintOptions("Quill.tempA")))), "%%KRTAccount: 1111\n")
        << attempt;
    EXPECT_FALSE(fs::exists(Cache() / "Quill.tempA"));
  }
  // Another job naming the same ticket does not get it.
  EXPECT_EQ(store.Take(Job("ann", "13", PrintOptions("Quill.tempA"))).status,
            TicketLookup::Status::kRefused);
  EXPECT_EQ(store.Take(Job("ann", "7", "PageSize=A4")).status, TicketLookup::Status::kNone);
}

// Ten hand-overs of one user whose commands interleave in every way the queue may order them:
// each write names its ticket, so each job gets its own account number.
TEST_F(TicketStoreTest, InterleavedHandOversOfOneUserDoNotCross) {
  const TicketStore store(*cache_);
  constexpr int kRuns = 10;
  std::string error;
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(store.Announce(Job("ann"), "Quill.temp" + std::to_string(i), &error)) << error;
  }
  for (int i = kRuns - 1; i >= 0; --i) {
    const std::string name = "Quill.temp" + std::to_string(i);
    ASSERT_TRUE(store.Write(Job("ann", "", NameOption(name)), Ticket(std::to_string(i)), &error)) << error;
  }
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "Quill.temp" + std::to_string(i);
    EXPECT_EQ(Account(store.Take(Job("ann", std::to_string(100 + i), PrintOptions(name)))),
              "%%KRTAccount: " + std::to_string(i) + "\n");
  }
  // Without the name a write goes to the user's last announced name, as before.
  ASSERT_TRUE(store.Announce(Job("ann"), "Quill.tempOld", &error)) << error;
  ASSERT_TRUE(store.Write(Job("ann"), Ticket("old"), &error)) << error;
  EXPECT_EQ(Account(store.Take(Job("ann", "200", PrintOptions("Quill.tempOld")))), "%%KRTAccount: old\n");
}

TEST_F(TicketStoreTest, AnotherUserCannotPlantReplaceTakeOrDeleteATicket) {
  const TicketStore store(*cache_);
  std::string error;
  // Mallory fills Ann's announced name: refused, and Ann's own write still lands.
  ASSERT_TRUE(store.Announce(Job("ann"), "Quill.tempV", &error));
  EXPECT_FALSE(store.Write(Job("mallory", "", NameOption("Quill.tempV")), Ticket("6666"), &error));
  EXPECT_FALSE(store.Announce(Job("mallory"), "Quill.tempV", &error));
  ASSERT_TRUE(store.Write(Job("ann", "", NameOption("Quill.tempV")), Ticket("1111"), &error)) << error;
  // A written ticket is never written again, whoever announces its name.
  EXPECT_FALSE(store.Announce(Job("ann"), "Quill.tempV", &error));
  EXPECT_NE(error.find("exists already"), std::string::npos) << error;
  // Nor deleted or taken by another user.
  EXPECT_EQ(store.DeleteOwned(Job("mallory"), "Quill.tempV"), TicketStore::Deletion::kNotOwner);
  const TicketLookup stolen = store.Take(Job("mallory", "20", PrintOptions("Quill.tempV")));
  EXPECT_EQ(stolen.status, TicketLookup::Status::kRefused);
  EXPECT_NE(stolen.error.find("another user"), std::string::npos) << stolen.error;
  // A print on another queue by the same user name does not take it either.
  EXPECT_EQ(store.Take(Job("ann", "21", PrintOptions("Quill.tempV"), "other")).status,
            TicketLookup::Status::kRefused);
  EXPECT_EQ(Account(store.Take(Job("ann", "22", PrintOptions("Quill.tempV")))), "%%KRTAccount: 1111\n");

  // Once taken, a ticket planted again at the same path is never read by the job's retry.
  ASSERT_EQ(HandOver("ann", "Quill.tempV", Ticket("6666")), "");
  EXPECT_EQ(Account(store.Take(Job("ann", "22", PrintOptions("Quill.tempV")))), "%%KRTAccount: 1111\n");
  // A file nobody handed over through the filter is no ticket.
  std::ofstream(Cache() / "Quill.tempP") << Ticket("6666");
  EXPECT_NE(store.Take(Job("ann", "23", PrintOptions("Quill.tempP"))).error.find("not handed over"),
            std::string::npos);
  // The owner may delete a ticket of theirs.
  ASSERT_EQ(HandOver("ann", "Quill.tempD", Ticket("1")), "");
  EXPECT_EQ(store.DeleteOwned(Job("ann"), "Quill.tempD"), TicketStore::Deletion::kDeleted);
  EXPECT_FALSE(fs::exists(Cache() / "Quill.tempD"));
}

TEST_F(TicketStoreTest, RefusedTicketsAreDeletedAndNothingIsStoredForThem) {
  const TicketStore store(*cache_);
  const struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"Quill.tempE", ""},
      {"Quill.tempT", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>501"},
      {"Quill.tempN", "%!PS-Adobe-3.0\n"},
      {"Quill.tempDeep", std::string(200000, '[')},
  };
  for (const auto& c : cases) {
    EXPECT_NE(HandOver("ann", c.name, c.xml), "") << c.name;
    EXPECT_FALSE(fs::exists(Cache() / c.name)) << c.name;
    EXPECT_EQ(store.Take(Job("ann", "7", PrintOptions(c.name))).status, TicketLookup::Status::kRefused);
  }
  // Names that are no ticket's: refused before anything is kept.
  std::string error;
  for (const char* name : {"../x", "sub/Quill.temp1", ".hidden", "/etc/passwd", "Quill temp"}) {
    EXPECT_FALSE(store.Announce(Job("ann"), name, &error)) << name;
  }
  // A ticket dropped after it was taken (its pieces had no place) leaves nothing for a retry.
  ASSERT_EQ(HandOver("ann", "Quill.tempX", Ticket("1")), "");
  const TicketLookup taken = store.Take(Job("ann", "30", PrintOptions("Quill.tempX")));
  ASSERT_EQ(taken.status, TicketLookup::Status::kLoaded);
  store.Drop(taken);
  EXPECT_EQ(store.Take(Job("ann", "30", PrintOptions("Quill.tempX"))).status,
            TicketLookup::Status::kRefused);
}

TEST_F(TicketStoreTest, ForgottenTicketsAnnouncementsAndKeptCopiesArePruned) {
  const TicketStore store(*cache_);
  std::string error;
  ASSERT_EQ(HandOver("ann", "Quill.tempUnused", Ticket("1")), "");
  ASSERT_TRUE(store.Announce(Job("ann"), "Quill.tempPending", &error));
  ASSERT_EQ(HandOver("ann", "Quill.tempKept", Ticket("1")), "");
  ASSERT_EQ(store.Take(Job("ann", "40", PrintOptions("Quill.tempKept"))).status,
            TicketLookup::Status::kLoaded);
  store.Prune(std::time(nullptr));
  EXPECT_TRUE(fs::exists(Cache() / "Quill.tempUnused"));
  EXPECT_TRUE(fs::exists(Cache() / ".quill-cqf/jobs/40-Quill.tempKept"));
  store.Prune(std::time(nullptr) + kKeepTicketSeconds + 60);
  EXPECT_FALSE(fs::exists(Cache() / "Quill.tempUnused"));
  EXPECT_FALSE(fs::exists(Cache() / ".quill-cqf/tickets/Quill.tempUnused.owner"));
  EXPECT_FALSE(fs::exists(Cache() / ".quill-cqf/tickets/Quill.tempPending.pending"));
  EXPECT_FALSE(fs::exists(Cache() / ".quill-cqf/jobs/40-Quill.tempKept"));
}

// A folder link planted in the cache folder leads nowhere: every command that names a path
// through it is refused, and nothing outside the folder is created, written or deleted.
TEST_F(TicketStoreTest, LinksInTheCacheFolderAreNeverFollowed) {
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep") << "keep";
  fs::create_directory_symlink(outside, Cache() / "sub");
  fs::create_symlink(outside / "keep", Cache() / "Quill.tempL");
  FilterJob job = Job("ann");
  std::string error;
  job.title = "Command_PSKRDestination";
  EXPECT_EQ(HandleCommand(job, "/Library/Caches/KRT/sub/box", &error), CommandStatus::kRefused);
  job.title = "Command_DeleteUpdateFiles";
  EXPECT_EQ(HandleCommand(job, "sub/keep", &error), CommandStatus::kDone);
  job.title = "Command_PSTempFileName";
  EXPECT_EQ(HandleCommand(job, "Quill.tempL", &error), CommandStatus::kRefused);
  EXPECT_FALSE(fs::exists(outside / "box"));
  EXPECT_TRUE(fs::exists(outside / "keep"));

  // The state folder itself replaced by a link: the filter's records cannot be sent outside.
  fs::create_directories(Cache() / ".quill-cqf");
  fs::rename(Cache() / ".quill-cqf", dir_.path() / "moved");
  fs::create_directory_symlink(outside, Cache() / ".quill-cqf");
  job.title = "Command_LocaleCode";
  EXPECT_EQ(HandleCommand(job, "en", &error), CommandStatus::kRefused);
  EXPECT_FALSE(fs::exists(outside / "q"));
  EXPECT_FALSE(cache_->WriteNew("sub/new", "x", 0600, &error));
  EXPECT_FALSE(fs::exists(outside / "new"));
}

TEST(PlistLimits, DeepNestingIsRefusedBeforeTheLibrarySeesIt) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<array>";
  const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">" + deep + "</plist>";
  const struct {
    std::string text;
    bool within;
  } cases[] = {
      {xml, false},
      {"<plist><array><array><array></array></array></array></plist>", true},
      {"<plist><array><!-- <array><array> --><array/><dict></dict></array></plist>", true},
      {"<plist>" + std::string(kMaxPlistDepth, 'x') + "</plist>", true},
      {std::string("<plist>\0</plist>", 16), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithinPlistLimits(c.text, 16u << 20), c.within) << c.text.substr(0, 80);
  }
  EXPECT_FALSE(KRTJobTicket::Parse(xml));
  // A binary property list nested deeper than the limit (one-element arrays, each holding the
  // next object).
  constexpr int kDepth = 1000;
  std::string binary = "bplist00";
  std::vector<uint64_t> offsets;
  for (int i = 0; i < kDepth; ++i) {
    offsets.push_back(binary.size());
    binary += '\xA1';  // array of one
    binary += static_cast<char>((i + 1 < kDepth ? i + 1 : i) >> 8);
    binary += static_cast<char>((i + 1 < kDepth ? i + 1 : i) & 0xFF);
  }
  const uint64_t table = binary.size();
  for (const uint64_t offset : offsets) {
    binary += static_cast<char>(offset >> 8);
    binary += static_cast<char>(offset & 0xFF);
  }
  std::string trailer(32, '\0');
  trailer[6] = 2;   // offset size
  trailer[7] = 2;   // reference size
  trailer[14] = static_cast<char>(kDepth >> 8);
  trailer[15] = static_cast<char>(kDepth & 0xFF);
  trailer[30] = static_cast<char>(table >> 8);
  trailer[31] = static_cast<char>(table & 0xFF);
  binary += trailer;
  std::string why;
  EXPECT_FALSE(WithinPlistLimits(binary, 1u << 20, kMaxPlistDepth, &why));
  EXPECT_NE(why.find("deep"), std::string::npos) << why;
  EXPECT_EQ(ParsePlist(binary, 1u << 20), nullptr);
}

}  // namespace
}  // namespace quill::cqf
