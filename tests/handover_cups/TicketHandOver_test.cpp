// The ticket hand-over under load, attack and faults, on the private cupsd with the stand-in print
// server and real Unix users running `quill print`: every job reaches the server with exactly its
// own account number, none is lost, no ticket stays behind, and every exit status is true to what
// happened; another user can neither plant, take nor delete a ticket; a spooler that goes away
// and a full cache folder are told to the user; a client in a network namespace of its own hands
// its ticket over across the network.
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output/KRTJobTicket.h"
#include "output/PostScriptInjectionSite.h"
#include "platform/Printer.h"
#include "server/SpoolerCommands.h"
#include "support/CupsServer.h"
#include "support/OnePageDocument.h"
#include "support/TempDir.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kQueue[] = "handover";
const std::string kPage = OnePageDocument("hand-over");
// The users the tests make (and remove at the end).
constexpr int kUsers = 20;
// The network namespace of the remote client and the addresses of its link to the spooler.
constexpr char kNamespace[] = "quillclient";
constexpr char kHostAddress[] = "10.213.7.1";
constexpr char kClientAddress[] = "10.213.7.2";

std::string UserName(int i) {
  return std::string("quillt") + (i < 10 ? "0" : "") + std::to_string(i);
}

int System(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A free TCP port on this machine.
int FreePort() {
  static int next = 0;
  if (next == 0) next = 20000 + static_cast<int>(getpid() % 20000);
  return ++next;
}

// The quill command as the test users can run it: a copy in a folder everybody can search, since
// the build tree may lie below a folder only root may enter.
const std::string& UserQuill() {
  static const std::string path = [] {
    std::string folder = "/tmp/quill-users-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return CupsServer::QuillPath();
    chmod(folder.c_str(), 0755);
    const std::string copy = folder + "/quill";
    std::error_code ec;
    fs::copy_file(CupsServer::QuillPath(), copy, fs::copy_options::overwrite_existing, ec);
    chmod(copy.c_str(), 0755);
    return ec ? CupsServer::QuillPath() : copy;
  }();
  return path;
}

// The test users, the remote client's namespace, and the spooler listening on the link to it:
// made before the shared private cupsd starts, removed when the program ends.
class HandOverEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (int i = 1; i <= kUsers; ++i) {
      const std::string name = UserName(i);
      if (getpwnam(name.c_str()) == nullptr) {
        made_users_ = true;
        System("useradd --no-create-home --shell /usr/sbin/nologin " + name);
      }
    }
    System(std::string("ip netns del ") + kNamespace);
    System("ip link del quillveth0");
    network_ = System(std::string("ip netns add ") + kNamespace) == 0 &&
               System(std::string("ip link add quillveth0 type veth peer name quillveth1 netns ") +
                      kNamespace) == 0 &&
               System(std::string("ip addr add ") + kHostAddress + "/24 dev quillveth0") == 0 &&
               System("ip link set quillveth0 up") == 0 &&
               System(std::string("ip netns exec ") + kNamespace + " ip addr add " + kClientAddress +
                      "/24 dev quillveth1") == 0 &&
               System(std::string("ip netns exec ") + kNamespace + " ip link set quillveth1 up") == 0 &&
               System(std::string("ip netns exec ") + kNamespace + " ip link set lo up") == 0;
    if (network_) {
      remote_port_ = FreePort();
      // The office print server: cupsd also listens on the link, and takes jobs from its subnet.
      // (Its "Allow from @LOCAL" takes the link's subnet.)
      setenv("QUILL_TEST_CUPSD_CONF",
             ("Listen " + std::string(kHostAddress) + ":" + std::to_string(remote_port_)).c_str(), 1);
    }
  }
  void TearDown() override {
    if (made_users_) {
      for (int i = 1; i <= kUsers; ++i) System("userdel " + UserName(i));
    }
    System(std::string("ip netns del ") + kNamespace);
    System("ip link del quillveth0");
    if (UserQuill().rfind("/tmp/quill-users-", 0) == 0) {
      std::error_code ignored;
      fs::remove_all(fs::path(UserQuill()).parent_path(), ignored);
    }
  }

  static bool Network() { return network_; }
  static int RemotePort() { return remote_port_; }

 private:
  bool made_users_ = false;
  static inline bool network_ = false;
  static inline int remote_port_ = 0;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new HandOverEnvironment);

// One `quill print` as a real user, started now; Wait() gives its exit status and output.
class UserRun {
 public:
  UserRun(const std::string& user, const std::vector<std::string>& args, const fs::path& dir,
          const std::vector<std::string>& prefix = {}, const std::string& cupsServer = "")
      : out_(dir / ("out-" + std::to_string(counter_))), err_(dir / ("err-" + std::to_string(counter_))) {
    ++counter_;
    const passwd* pw = getpwnam(user.c_str());
    EXPECT_NE(pw, nullptr) << user;
    if (pw == nullptr) return;
    const fs::path home = dir / ("home-" + user);
    fs::create_directories(home);
    if (chown(home.c_str(), pw->pw_uid, pw->pw_gid) != 0) ADD_FAILURE() << "chown " << home;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    std::vector<std::string> argv = prefix;
    argv.push_back(UserQuill());
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string server = cupsServer.empty() ? std::getenv("CUPS_SERVER") : cupsServer;
    pid_ = fork();
    if (pid_ != 0) return;
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (prefix.empty()) {
      if (initgroups(user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("USER", user.c_str(), 1);
    setenv("CUPS_SERVER", server.c_str(), 1);
    unsetenv("CUPS_USER");
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }

  struct Result {
    int status = -1;
    std::string out;
    std::string err;
  };
  Result Wait() {
    Result result;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    result.out = Slurp(out_);
    result.err = Slurp(err_);
    return result;
  }

 private:
  static inline int counter_ = 0;
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
};

class TicketHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    CupsServer& server = CupsServer::Shared();
    if (!Printer(kQueue).Exists()) {
      std::string error;
      ASSERT_TRUE(server.AddQueue(kQueue, ExamplePath("QuillSample.ppd"), &error)) << error;
    }
    // The users' processes read the document and write their output here.
    fs::permissions(dir_.path(), fs::perms::all, fs::perm_options::add);
    page_ = dir_.Write("page.ps", kPage);
    fs::permissions(page_, fs::perms::others_read, fs::perm_options::add);
    before_ = Received();
  }

  // The documents the print server received, by path.
  static std::set<fs::path> Received() {
    const std::vector<fs::path> all = CupsServer::Shared().ReceivedJobs();
    return {all.begin(), all.end()};
  }

  // Waits until the queue has no job left waiting or printing (stopped and held jobs wait for
  // someone to act on them).
  static void WaitForIdleQueue(std::chrono::seconds limit = std::chrono::seconds(600)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      cups_job_t* jobs = nullptr;
      const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
      int busy = 0;
      for (int i = 0; i < count; ++i) {
        busy += jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_PROCESSING;
      }
      cupsFreeJobs(count, jobs);
      if (busy == 0 || std::chrono::steady_clock::now() > end) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The account numbers of the documents received since the test began, one entry each.
  std::multiset<std::string> ReceivedAccounts() const {
    static constexpr std::string_view kAccount = "%%KRAccount: (";
    std::multiset<std::string> accounts;
    for (const fs::path& path : Received()) {
      if (before_.count(path) != 0) continue;
      const std::string document = Slurp(path);
      int found = 0;
      for (size_t at = document.find(kAccount); at != std::string::npos;
           at = document.find(kAccount, at + 1), ++found) {
        const size_t begin = at + kAccount.size();
        const size_t end = document.find(')', begin);
        accounts.insert(document.substr(begin, end == std::string::npos ? end : end - begin));
      }
      if (found != 1) accounts.insert("<document with " + std::to_string(found) + " account numbers>");
    }
    return accounts;
  }

  // No ticket, announcement or owner record is left in the cache folder.
  static void ExpectNoTicketLeft() {
    const fs::path cache = CupsServer::Shared().CacheDir();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cache, ec)) {
      EXPECT_EQ(entry.path().filename().string().rfind("Quill.temp", 0), std::string::npos)
          << entry.path();
    }
    for (const auto& entry : fs::directory_iterator(cache / ".quill-cqf/tickets", ec)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  std::vector<std::string> PrintArgs(const std::string& account) const {
    return {"print", "-d", kQueue, "--note", "KRAccount=" + account, page_};
  }

  TempDir dir_;
  std::string page_;
  std::set<fs::path> before_;
};

TEST_F(TicketHandOver, TenParallelPrintsOfOneUserEachGetTheirOwnTicket) {
  std::multiset<std::string> sent;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<UserRun>> runs;
    for (int i = 0; i < 10; ++i) {
      const std::string account = std::to_string(5000 + round * 100 + i);
      sent.insert(account);
      runs.push_back(std::make_unique<UserRun>(UserName(1), PrintArgs(account), dir_.path()));
    }
    for (auto& run : runs) {
      const UserRun::Result result = run->Wait();
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.out.find("request id is handover-"), std::string::npos) << result.out;
    }
  }
  WaitForIdleQueue();
  EXPECT_EQ(ReceivedAccounts(), sent);
  ExpectNoTicketLeft();
}

TEST_F(TicketHandOver, TwentyUsersPrintingTenJobsEachAtOnce) {
  std::multiset<std::string> sent;
  std::vector<std::thread> users;
  std::vector<std::vector<UserRun::Result>> results(kUsers);
  for (int u = 0; u < kUsers; ++u) {
    std::vector<std::vector<std::string>> jobs;
    for (int j = 0; j < 10; ++j) {
      const std::string account = std::to_string(7000 + u * 10 + j);
      sent.insert(account);
      jobs.push_back(PrintArgs(account));
    }
    users.emplace_back([this, u, jobs, &results] {
      for (const auto& args : jobs) {
        results[u].push_back(UserRun(UserName(u + 1), args, dir_.path()).Wait());
      }
    });
  }
  for (std::thread& user : users) user.join();
  for (const auto& of_user : results) {
    for (const UserRun::Result& result : of_user) EXPECT_EQ(result.status, 0) << result.err;
  }
  WaitForIdleQueue();
  EXPECT_EQ(ReceivedAccounts(), sent);
  ExpectNoTicketLeft();
}

// Sends a command as `user` (the open spooler takes any requesting-user-name: the worst case).
int CommandAs(const char* user, std::string_view text, std::string_view title,
              const std::vector<Printer::JobAttribute>& attributes = {}) {
  cupsSetUser(user);
  const Printer printer(kQueue);
  const Printer::SendResult sent = printer.SendCommand(text, title, attributes);
  cupsSetUser(nullptr);
  if (!sent) return 0;
  return printer.WaitForJobEnd(sent.jobId, 60).state;
}

TEST_F(TicketHandOver, AnotherUserCannotPlantTakeOrDeleteATicket) {
  // Ann hands her ticket over; her print waits, held, while Mallory tries everything.
  const std::string xml =
      *KRTJobTicket::Serialise({{kSiteJobNote, "%%BeginFeature: *KRAccount 1111\n%%KRAccount: (1111)\n%%EndFeature\n"}});
  const std::string name = KRTJobTicket::CreateRandomFileName(KRTJobTicket::kTicketPrefix, nullptr);
  ASSERT_EQ(CommandAs("ann", name, kCommandPSTempFileName), IPP_JSTATE_COMPLETED);
  ASSERT_EQ(CommandAs("ann", xml, kCommandWritePSTemp, {{KRTJobTicket::kTicketNameAttribute, name}}),
            IPP_JSTATE_COMPLETED);
  cupsSetUser("ann");
  cups_option_t* options = nullptr;
  int count = cupsAddOption(CreatePostscriptDataFileKey().c_str(), name.c_str(), 0, &options);
  count = cupsAddOption("job-hold-until", "indefinite", count, &options);
  const int job = cupsPrintFile(kQueue, page_.c_str(), "ann's print", count, options);
  cupsFreeOptions(count, options);
  cupsSetUser(nullptr);
  ASSERT_GT(job, 0) << cupsLastErrorString();

  const std::string planted =
      *KRTJobTicket::Serialise({{kSiteJobNote, "%%BeginFeature: *KRAccount 6666\n%%KRAccount: (6666)\n%%EndFeature\n"}});
  // Writing over it, as Mallory or claiming Ann's name, is refused.
  EXPECT_EQ(CommandAs("mallory", planted, kCommandWritePSTemp, {{KRTJobTicket::kTicketNameAttribute, name}}),
            IPP_JSTATE_STOPPED);
  EXPECT_EQ(CommandAs("mallory", name, kCommandPSTempFileName), IPP_JSTATE_STOPPED);
  EXPECT_EQ(CommandAs("ann", name, kCommandPSTempFileName), IPP_JSTATE_STOPPED);
  // Deleting it as Mallory changes nothing.
  EXPECT_EQ(CommandAs("mallory", name, kCommandDeleteUpdateFiles), IPP_JSTATE_COMPLETED);
  // A print of Mallory's that names it is stopped, and does not use it up.
  cupsSetUser("mallory");
  options = nullptr;
  count = cupsAddOption(CreatePostscriptDataFileKey().c_str(), name.c_str(), 0, &options);
  const int stolen = cupsPrintFile(kQueue, page_.c_str(), "mallory's print", count, options);
  cupsFreeOptions(count, options);
  cupsSetUser(nullptr);
  ASSERT_GT(stolen, 0);
  const Printer::JobEnd refused = Printer(kQueue).WaitForJobEnd(stolen, 60);
  EXPECT_EQ(refused.state, IPP_JSTATE_STOPPED);
  // The spooler logs at debug level: the filter's line may lie thousands of lines back.
  EXPECT_TRUE(refused.reason.find("belongs to another user") != std::string::npos ||
              CupsServer::Shared().ErrorLogTail(1 << 20).find("belongs to another user") !=
                  std::string::npos)
      << refused.reason;

  // Ann's print goes out with her own account number.
  cupsSetUser("ann");
  ipp_t* release = ippNewRequest(IPP_OP_RELEASE_JOB);
  const std::string job_uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(release, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, job_uri.c_str());
  ippAddString(release, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "ann");
  ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, release, "/jobs"));
  cupsSetUser(nullptr);
  EXPECT_TRUE(Printer(kQueue).WaitForJobEnd(job, 60).Completed()) << CupsServer::Shared().ErrorLogTail();
  WaitForIdleQueue();
  EXPECT_EQ(ReceivedAccounts(), (std::multiset<std::string>{"1111"}));
  ExpectNoTicketLeft();
}

// cupsd stopped and started again while ten prints hand their tickets over: a print that says it
// printed did, with its own ticket; one that did not print says so and names the spooler; nothing
// goes out with another print's ticket.
TEST_F(TicketHandOver, ASpoolerThatRestartsDuringHandOversLosesNothingSilently) {
  CupsServer& server = CupsServer::Shared();
  std::vector<std::unique_ptr<UserRun>> runs;
  std::vector<std::string> accounts;
  for (int i = 0; i < 10; ++i) {
    accounts.push_back(std::to_string(8000 + i));
    runs.push_back(std::make_unique<UserRun>(UserName(2), PrintArgs(accounts.back()), dir_.path()));
    if (i == 4) {
      server.StopCups();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      server.StartCups();
    }
  }
  std::set<std::string> printed_by_status;
  for (size_t i = 0; i < runs.size(); ++i) {
    const UserRun::Result result = runs[i]->Wait();
    if (result.status == 0) {
      printed_by_status.insert(accounts[i]);
    } else {
      EXPECT_NE(result.err.find("spooler"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("nothing"), std::string::npos) << result.err;
    }
  }
  WaitForIdleQueue();
  const std::multiset<std::string> received = ReceivedAccounts();
  for (const std::string& account : received) {
    EXPECT_EQ(received.count(account), 1u) << account;
    EXPECT_NE(std::find(accounts.begin(), accounts.end(), account), accounts.end()) << account;
  }
  for (const std::string& account : printed_by_status) {
    EXPECT_EQ(received.count(account), 1u) << "reported printed but not received: " << account;
  }
}

// cupsd stopped while a large job streams through the filter: the job runs again when cupsd is
// back, and its retry reads the ticket the filter kept for it, so the job arrives whole with its
// own account number.
TEST_F(TicketHandOver, ALargeJobInterruptedByASpoolerRestartKeepsItsTicket) {
  CupsServer& server = CupsServer::Shared();
  constexpr size_t kSize = 256u << 20;
  const fs::path large = dir_.path() / "large.ps";
  {
    std::ofstream out(large, std::ios::binary);
    out << "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n";
    const std::string line = "% " + std::string(77, 'x') + "\n";
    for (size_t written = 0; written < kSize; written += line.size()) out << line;
    out << "/Helvetica findfont 20 scalefont setfont 72 700 moveto (large) show showpage\n%%EOF\n";
  }
  fs::permissions(large, fs::perms::others_read, fs::perm_options::add);
  const UserRun::Result result =
      UserRun(UserName(5), {"print", "-d", kQueue, "--note", "KRAccount=2626", large.string()}, dir_.path())
          .Wait();
  ASSERT_EQ(result.status, 0) << result.err;
  // Stop cupsd once the job is being printed, then start it again.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool printing = false; !printing && std::chrono::steady_clock::now() < end;) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) printing |= jobs[i].state == IPP_JSTATE_PROCESSING;
    cupsFreeJobs(count, jobs);
    if (!printing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.StopCups();
  server.StartCups();
  WaitForIdleQueue();
  // The server may keep the part of the first attempt it got; every attempt carries the job's own
  // account number, and one arrived whole.
  const std::multiset<std::string> accounts = ReceivedAccounts();
  EXPECT_FALSE(accounts.empty());
  EXPECT_EQ(accounts.count("2626"), accounts.size());
  size_t whole = 0;
  for (const fs::path& path : Received()) {
    whole += before_.count(path) == 0 && fs::file_size(path) >= kSize;
  }
  EXPECT_EQ(whole, 1u);
  ExpectNoTicketLeft();
}

// lp sends whatever combination it is given (CUPS ignores a PPD's constraints): the filter stops
// the job with the reason, and nothing reaches the server.
TEST_F(TicketHandOver, AForbiddenCombinationFromAnyClientIsStopped) {
  cups_option_t* options = nullptr;
  int count = cupsAddOption("PageSize", "SRA3", 0, &options);
  count = cupsAddOption("sides", "two-sided-short-edge", count, &options);
  const int job = cupsPrintFile(kQueue, page_.c_str(), "forbidden", count, options);
  cupsFreeOptions(count, options);
  ASSERT_GT(job, 0) << cupsLastErrorString();
  EXPECT_EQ(Printer(kQueue).WaitForJobEnd(job, 60).state, IPP_JSTATE_STOPPED);
  EXPECT_NE(CupsServer::Shared().ErrorLogTail(400).find(
                "The queue does not allow this combination: *PageSize=SRA3 is not allowed with "
                "*Duplex=DuplexTumble"),
            std::string::npos);
  WaitForIdleQueue();
  EXPECT_TRUE(ReceivedAccounts().empty());
}

// A 1 MiB cache folder with no room left: the print stops before anything is sent, and says why.
TEST_F(TicketHandOver, AFullCacheFolderIsNamedAndNothingPrints) {
  CupsServer& server = CupsServer::Shared();
  const fs::path cache = server.CacheDir();
  const passwd* lp = getpwnam("lp");
  ASSERT_NE(lp, nullptr);
  const std::string options = "size=1m,mode=0755,uid=" + std::to_string(lp->pw_uid) +
                              ",gid=" + std::to_string(lp->pw_gid);
  ASSERT_EQ(mount("tmpfs", cache.c_str(), "tmpfs", 0, options.c_str()), 0) << std::strerror(errno);
  struct Unmount {
    fs::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{cache};
  {
    std::ofstream filler(cache / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const UserRun::Result result = UserRun(UserName(3), PrintArgs("4242"), dir_.path()).Wait();
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("disk is full"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("nothing"), std::string::npos) << result.err;
  WaitForIdleQueue();
  EXPECT_TRUE(ReceivedAccounts().empty());
}

// A client in a network namespace of its own prints through the spooler across the link: the
// ticket goes over the network, the job arrives with its account number.
TEST_F(TicketHandOver, AClientOnAnotherHostHandsItsTicketOverTheNetwork) {
  if (!HandOverEnvironment::Network()) GTEST_SKIP() << "no network namespaces here";
  // The queue is shared with the network, as an office print server's are.
  ASSERT_EQ(System(std::string("lpadmin -p ") + kQueue + " -o printer-is-shared=true"), 0);
  const std::string remote = std::string(kHostAddress) + ":" + std::to_string(HandOverEnvironment::RemotePort());
  const UserRun::Result result =
      UserRun(UserName(4), PrintArgs("3131"), dir_.path(),
              {"/usr/sbin/ip", "netns", "exec", kNamespace, "/usr/sbin/runuser", "-u", UserName(4), "--"},
              remote)
          .Wait();
  EXPECT_EQ(result.status, 0) << result.err;
  WaitForIdleQueue();
  EXPECT_EQ(ReceivedAccounts(), (std::multiset<std::string>{"3131"}));
  ExpectNoTicketLeft();
}

}  // namespace
}  // namespace quill::testing
