// The print half of the filter without a spooler: where the ticket's pieces land in small jobs
// (with and without structure, CUPS-style feature code, CR LF line ends, any split into reads),
// and which tickets are refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "PrintJob.h"
#include "TicketInjector.h"
#include "output/PostScriptInjectionSite.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace quill::cqf {
namespace {

namespace fs = std::filesystem;
using Piece = KRTJobTicket::Piece;

// A ticket with a piece for every site, as the panel makes them.
const std::vector<Piece>& FullTicket() {
  // The vector is static, so the returned reference stays valid. Sites repeat: the three bare
  // keywords name feature blocks to be removed from the job, and the two feature pieces keep their
  // ticket order in the setup.
  static const std::vector<Piece> pieces = {
      {kSiteBareKeyword, "*KRStaple"},
      {kSiteBareKeyword, "*KRPunch"},
      {kSiteBareKeyword, "*Duplex"},
      {kSiteFeature, "%%BeginFeature: *KRStaple 1\nSTAPLE\n%%EndFeature\n"},
      {kSitePageSize, "%%BeginFeature: *PageSize A3\nA3CODE\n%%EndFeature\n"},
      {kSiteLayoutHeader, "%%MacCoreNUp: true\n"},
      {kSiteJobNote, "%%KRTCustom1: hello\n"},
      {kSiteFeature, "WATERMARK\n"},
      {kSiteMailbox, "Library/Caches/KRT/box"},
      {kSiteHeader, "%%KRTDriver\n"},
      {kSitePreParseEnd, "%%EndQuillPreparse1: True\nMARK\n"},
  };
  return pieces;
}

// What each site becomes, for building the expected jobs.
constexpr const char* kHeader = "%%KRTDriver\n";
// The layout-header piece, then the mailbox piece written as a %%KRMailboxPath comment; both land
// just before the header ends.
constexpr const char* kHeaderTail = "%%MacCoreNUp: true\n%%KRMailboxPath: Library/Caches/KRT/box\n";
// Replaces the setup's own bare PageSize block where there is one; otherwise it opens the inserted
// setup content.
constexpr const char* kPageSize = "%%BeginFeature: *PageSize A3\nA3CODE\n%%EndFeature\n";
// The feature and job-note pieces in ticket order. They are placed after the page size, although
// the ticket lists that piece between them.
constexpr const char* kSetup =
    "%%BeginFeature: *KRStaple 1\nSTAPLE\n%%EndFeature\n%%KRTCustom1: hello\nWATERMARK\n";
// The pre-parse end piece comes last, right before %%EndSetup.
constexpr const char* kMarker = "%%EndQuillPreparse1: True\nMARK\n";

// Joins the parts in order, so each expected job can be written piece by piece.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) out += part;
  return out;
}

// Runs `job` through an injector, handed over `step` bytes at a time (0: all at once).
std::string Inject(const std::vector<Piece>& pieces, const std::string& job, size_t step) {
  std::string out;
  std::string error;
  auto injector = TicketInjector::Create(
      pieces,
      [&out](std::string_view data) {
        out += data;
        return true;
      },
      &error);
  // Every ticket this helper is given must be accepted; on failure, the error says why.
  EXPECT_TRUE(injector) << error;
  if (!injector) return {};
  // A step of 0 becomes one more than the size, so the loop makes a single Feed. An empty job gets
  // no Feed at all, and Finish alone must still write the whole ticket.
  if (step == 0) step = job.size() + 1;
  for (size_t at = 0; at < job.size(); at += step) {
    // substr clamps the last read, so a 10-byte job at step 3 is fed as 3, 3, 3 and 1 bytes.
    EXPECT_TRUE(injector->Feed(std::string_view(job).substr(at, step)));
  }
  // Finish writes whatever is still held back, such as a last line without a line end.
  EXPECT_TRUE(injector->Finish());
  return out;
}

// name goes into SCOPED_TRACE, job is the input, and want is the full expected output.
struct Case {
  const char* name;
  std::string job;
  std::string want;
};

std::vector<Case> Cases() {
  // A header, prolog and setup laid out as pstops writes them; the cases put their own setup
  // between the prolog and the pages.
  const std::string pstopsHeader =
      "%!PS-Adobe-3.0\n%%Title: (t)\n%%Pages: (atend)\n%%EndComments\n"
      "%%BeginProlog\n%%EndProlog\n";
  // Ends the job with one page and its trailer.
  const std::string pages = "%%Page: 1 1\n0 0 moveto\nshowpage\n%%Trailer\n%%EOF\n";
  // In every expected output the header piece follows the first line, and kHeaderTail sits where
  // the header ends. The page size, the setup pieces and the marker go into the setup, which is
  // added when the job has none. Added setup lines end in LF even in a CR job; lines taken from
  // the job keep their own line ends.
  return {
      {"what pstops writes: suppressed blocks and their wrappers go, the page size is replaced, "
       "other feature code stays",
       pstopsHeader +
           "%%BeginSetup\n"
           "[{\n%%BeginFeature: *KRStaple None\n%%EndFeature\n} stopped cleartomark\n"
           "[{\n%%BeginFeature: *PageSize A4\n<</PageSize[595 842]>>setpagedevice\n%%EndFeature\n"
           "} stopped cleartomark\n"
           "[{\n%%BeginFeature: *KRColorMode Color\nCOLOR\n%%EndFeature\n} stopped cleartomark\n"
           "[{\n%%BeginFeature: *Duplex DuplexNoTumble\n<</Duplex true>> setpagedevice\n"
           "%%EndFeature\n} stopped cleartomark\n"
           "userdict/ESPwl{}bind put\n%%EndSetup\n" +
           pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: (t)\n%%Pages: (atend)\n", kHeaderTail,
            "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n[{\n", kPageSize,
            "} stopped cleartomark\n"
            "[{\n%%BeginFeature: *KRColorMode Color\nCOLOR\n%%EndFeature\n} stopped cleartomark\n"
            "userdict/ESPwl{}bind put\n",
            kSetup, kMarker, "%%EndSetup\n", pages})},
      {"a bare page-size block of the setup is replaced; one in a page stays",
       pstopsHeader +
           "%%BeginSetup\n%%BeginFeature: *PageSize A4\nA4CODE\n%%EndFeature\nS\n%%EndSetup\n"
           "%%Page: 1 1\n%%BeginFeature: *PageSize A5\nA5CODE\n%%EndFeature\nshowpage\n",
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: (t)\n%%Pages: (atend)\n", kHeaderTail,
            "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n", kPageSize, "S\n", kSetup,
            kMarker,
            "%%EndSetup\n%%Page: 1 1\n%%BeginFeature: *PageSize A5\nA5CODE\n%%EndFeature\n"
            "showpage\n"})},
      {"a setup without a page-size block gets the page size first",
       pstopsHeader + "%%BeginSetup\nSETUP\n%%EndSetup\n" + pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: (t)\n%%Pages: (atend)\n", kHeaderTail,
            "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\nSETUP\n", kPageSize, kSetup,
            kMarker, "%%EndSetup\n", pages})},
      {"a job without a setup gets one before its first page",
       pstopsHeader + "% a note\n\n" + pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: (t)\n%%Pages: (atend)\n", kHeaderTail,
            "%%EndComments\n%%BeginProlog\n%%EndProlog\n% a note\n\n%%BeginSetup\n", kPageSize,
            kSetup, kMarker, "%%EndSetup\n", pages})},
      {"a prolog without its end: the setup goes before the first page",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginProlog\n/p {} def\n" + pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, kHeaderTail,
            "%%EndComments\n%%BeginProlog\n/p {} def\n%%BeginSetup\n", kPageSize, kSetup, kMarker,
            "%%EndSetup\n", pages})},
      {"a setup cut short by the first page is closed",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\nS\n" + pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, kHeaderTail, "%%EndComments\n%%BeginSetup\nS\n",
            kPageSize, kSetup, kMarker, "%%EndSetup\n", pages})},
      {"no structure: the header ends at the first line of code, the setup goes there",
       "%!\n/Helvetica findfont 12 scalefont setfont\nshowpage\n",
       Cat({"%!\n", kHeader, kHeaderTail, "%%BeginSetup\n", kPageSize, kSetup, kMarker,
            "%%EndSetup\n/Helvetica findfont 12 scalefont setfont\nshowpage\n"})},
      {"no \"%!\" line: everything before the first line",
       "showpage\n",
       Cat({kHeader, kHeaderTail, "%%BeginSetup\n", kPageSize, kSetup, kMarker,
            "%%EndSetup\nshowpage\n"})},
      {"a header without %%EndComments ends at the first line that is no header comment",
       "%!PS-Adobe-3.0\n%%Title: x\n%%BeginProlog\n%%EndProlog\n" + pages,
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: x\n", kHeaderTail,
            "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n", kPageSize, kSetup, kMarker,
            "%%EndSetup\n", pages})},
      {"CR LF line ends are kept and recognised",
       "%!PS-Adobe-3.0\r\n%%EndComments\r\n%%BeginSetup\r\n"
       "[{\r\n%%BeginFeature: *KRPunch 2Hole\r\nPUNCH\r\n%%EndFeature\r\n} stopped cleartomark\r\n"
       "%%EndSetup\r\n%%Page: 1 1\r\nshowpage\r\n",
       Cat({"%!PS-Adobe-3.0\r\n", kHeader, kHeaderTail, "%%EndComments\r\n%%BeginSetup\r\n",
            kPageSize, kSetup, kMarker, "%%EndSetup\r\n%%Page: 1 1\r\nshowpage\r\n"})},
      {"CR line ends",
       "%!PS-Adobe-3.0\r%%EndComments\r%%Page: 1 1\r%%BeginFeature: *KRStaple 1\rX\r"
       "%%EndFeature\rshowpage\r",
       Cat({"%!PS-Adobe-3.0\r", kHeader, kHeaderTail, "%%EndComments\r%%BeginSetup\n", kPageSize,
            kSetup, kMarker, "%%EndSetup\n%%Page: 1 1\rshowpage\r"})},
      {"feature code in the pages: suppressed blocks go, others and lone \"[{\" stay",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n%%EndSetup\n%%Page: 1 1\n"
       "%%BeginPageSetup\n%%BeginFeature: *KRStaple 1\nX\n%%EndFeature\n"
       "[{\n%%BeginFeature: *InputSlot Tray1\nTRAY\n%%EndFeature\n} stopped cleartomark\n"
       "[{\n1 1 add\n} stopped cleartomark\n%%EndPageSetup\nshowpage\n",
       Cat({"%!PS-Adobe-3.0\n", kHeader, kHeaderTail, "%%EndComments\n%%BeginSetup\n", kPageSize,
            kSetup, kMarker,
            "%%EndSetup\n%%Page: 1 1\n%%BeginPageSetup\n"
            "[{\n%%BeginFeature: *InputSlot Tray1\nTRAY\n%%EndFeature\n} stopped cleartomark\n"
            "[{\n1 1 add\n} stopped cleartomark\n%%EndPageSetup\nshowpage\n"})},
      {"a suppressed block that never ends leaves out nothing past the next structure comment",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n%%BeginFeature: *KRStaple 1\nX\n"
       "%%EndSetup\n%%Page: 1 1\nshowpage\n",
       Cat({"%!PS-Adobe-3.0\n", kHeader, kHeaderTail, "%%EndComments\n%%BeginSetup\n", kPageSize,
            kSetup, kMarker, "%%EndSetup\n%%Page: 1 1\nshowpage\n"})},
      {"a keyword that only begins like a suppressed one stays",
       "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n%%BeginFeature: *KRStapleMode X\nY\n"
       "%%EndFeature\n%%EndSetup\n",
       Cat({"%!PS-Adobe-3.0\n", kHeader, kHeaderTail,
            "%%EndComments\n%%BeginSetup\n%%BeginFeature: *KRStapleMode X\nY\n%%EndFeature\n",
            kPageSize, kSetup, kMarker, "%%EndSetup\n"})},
      {"an empty job still carries the whole ticket", "",
       Cat({kHeader, kHeaderTail, "%%BeginSetup\n", kPageSize, kSetup, kMarker, "%%EndSetup\n"})},
      {"a job that ends inside its header, without a line end",
       "%!PS-Adobe-3.0\n%%Title: x",
       Cat({"%!PS-Adobe-3.0\n", kHeader, "%%Title: x\n", kHeaderTail, "%%BeginSetup\n", kPageSize,
            kSetup, kMarker, "%%EndSetup\n"})},
      {"long lines pass whole, and a long first line still gets the header after it",
       "%!PS-Adobe-3.0 " + std::string(9000, 'a') + "\n%%EndComments\n%%Page: 1 1\n" +
           std::string(10000, 'b') + "\n%" + std::string(5000, 'c') + "\r\nshowpage\n",
       Cat({"%!PS-Adobe-3.0 " + std::string(9000, 'a') + "\n", kHeader, kHeaderTail,
            "%%EndComments\n%%BeginSetup\n", kPageSize, kSetup, kMarker,
            "%%EndSetup\n%%Page: 1 1\n" + std::string(10000, 'b') + "\n%" +
                std::string(5000, 'c') + "\r\nshowpage\n"})},
  };
}

TEST(TicketInjector, PutsEachPieceInItsPlaceWhateverTheReads) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The output of feeding the job all at once must equal the expected job.
    const std::string whole = Inject(FullTicket(), c.job, 0);
    EXPECT_EQ(whole, c.want);
    // Every split of the job into reads gives the same output, a CR LF or a "%%BeginFeature"
    // line cut in two included.
    for (size_t step : {1u, 2u, 3u, 5u, 17u, 4096u}) {
      EXPECT_EQ(Inject(FullTicket(), c.job, step), whole) << "reads of " << step << " bytes";
    }
  }
}

TEST(TicketInjector, WithoutPiecesTheJobIsUnchangedButForItsSetup) {
  // An empty ticket still gives a job without a setup an (empty) one; a job with one is kept.
  const std::string job =
      "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n[{\n%%BeginFeature: *KRStaple 1\nX\n"
      "%%EndFeature\n} stopped cleartomark\n%%EndSetup\n%%Page: 1 1\nshowpage\n";
  // With no pieces nothing is suppressed, so the KRStaple block and its wrapper stay. The job
  // comes back byte for byte, whether fed whole or one byte at a time.
  EXPECT_EQ(Inject({}, job, 0), job);
  EXPECT_EQ(Inject({}, job, 1), job);
}

TEST(TicketInjector, PiecesWithoutALineEndGetOne) {
  // None of these texts ends in a line end.
  const std::vector<Piece> pieces = {{kSiteHeader, "%%KRTDriver"},
                                     {kSiteFeature, "FEATURE"},
                                     {kSitePreParseEnd, "MARK"}};
  // The header piece follows the first line, and the feature and marker pieces go into the
  // existing setup, each given a line end. With no page-size piece, nothing else is added.
  EXPECT_EQ(Inject(pieces, "%!PS-Adobe-3.0\n%%EndComments\n%%BeginSetup\n%%EndSetup\n", 0),
            "%!PS-Adobe-3.0\n%%KRTDriver\n%%EndComments\n%%BeginSetup\nFEATURE\nMARK\n%%EndSetup\n");
}

TEST(TicketInjector, RefusesPiecesItCannotPlaceSafely) {
  const struct {
    std::vector<Piece> pieces;
    const char* reason;
  } cases[] = {
      {{{55, "X"}}, "site 55"},
      {{{kSiteMailbox, "Library/Caches/KRT/box\nshowpage"}}, "mailbox path"},
      {{{kSiteMailbox, std::string("box\0x", 5)}}, "mailbox path"},
      {{{kSiteBareKeyword, "*"}}, "keyword"},
      {{{kSiteBareKeyword, ""}}, "keyword"},
      {{{kSiteBareKeyword, "*KR Staple"}}, "keyword"},
  };
  // Each ticket holds one bad piece: an unknown site number, a mailbox path with a line end or a
  // NUL byte, or a bare keyword that is empty, just '*', or holds a space. Create must fail, and
  // its error must name the reason.
  for (const auto& c : cases) {
    std::string error;
    // Only whether an injector was made matters here; the sink is never written to.
    const bool made =
        TicketInjector::Create(c.pieces, [](std::string_view) { return true; }, &error).has_value();
    EXPECT_FALSE(made) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(TicketInjector, StopsWhenTheOutputFails) {
  std::string error;
  int calls = 0;
  // The sink counts its calls and fails every write.
  auto injector = TicketInjector::Create(
      FullTicket(),
      [&calls](std::string_view) {
        ++calls;
        return false;
      },
      &error);
  ASSERT_TRUE(injector);
  // The first write fails, so this Feed reports failure.
  EXPECT_FALSE(injector->Feed("%!PS-Adobe-3.0\n%%EndComments\n"));
  EXPECT_FALSE(injector->Feed("showpage\n"));
  EXPECT_FALSE(injector->Finish());
  // Only one write was tried: after the first failure, Feed and Finish return false without
  // writing again.
  EXPECT_EQ(calls, 1);
}

TEST(StreamJob, WritesNothingForATicketWhosePiecesHaveNoPlace) {
  quill::testing::TempDir dir;
  const std::string job = dir.Write("job.ps", "%!PS-Adobe-3.0\nshowpage\n");
  const std::string out = (dir.path() / "out.ps").string();
  // The job and output files are opened as plain descriptors, the form StreamJob takes.
  const int in = open(job.c_str(), O_RDONLY);
  const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(to, 0);
  // Site 77 has no place, so this ticket is rejected just like the Create refusals above.
  const std::vector<Piece> bad = {{77, "X"}};
  std::string error;
  bool unplaceable = false;
  // StreamJob fails, sets unplaceable to show the ticket was the cause, and names the site in its
  // error.
  EXPECT_FALSE(StreamJob(in, to, &bad, &error, &unplaceable));
  EXPECT_TRUE(unplaceable);
  EXPECT_NE(error.find("site 77"), std::string::npos) << error;
  close(in);
  close(to);
  // The output file stays empty: not even the job's own bytes are copied when the ticket cannot be
  // placed.
  EXPECT_EQ(fs::file_size(out), 0u);
}

}  // namespace
}  // namespace quill::cqf
