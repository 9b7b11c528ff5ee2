// The job ticket of a sample print on the private CUPS server: handed to the spooler-side filter
// by its two command jobs, the file the filter writes is the ticket, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "PPDX/KRTPPD.h"
#include "PPDX/PPDObjects/Controls/PPDXJobNote.h"
#include "PPDX/PPDObjects/PPDXControls.h"
#include "foundation/ProcessGlobals.h"
#include "output/KRTJobNoteList.h"
#include "output/KRTJobTicket.h"
#include "platform/Paths.h"
#include "platform/PrintSettings.h"
#include "platform/Printer.h"
#include "security/KeyMaterial.h"
#include "support/CupsServer.h"
#include "support/TempDir.h"
#include "support/TestKeys.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to 60 s for `path` to hold `size` bytes; its contents then (or what is there).
std::string WaitForFile(const fs::path& path, size_t size) {
  // A steady clock is used so changes to the wall clock cannot stretch or cut the 60 s wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < deadline) {
    // The error_code overloads keep a file that is missing or not yet written from throwing. The
    // loop stops only on an exact size match, so a file that grows past `size` keeps it waiting
    // until the deadline.
    if (fs::exists(path, ec) && fs::file_size(path, ec) == size) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On timeout, the partial or empty contents are returned so the caller's comparison shows what
  // actually arrived.
  return ReadFile(path);
}

// Lets unique_ptr give the PPD back through Release() instead of deleting it.
struct PPDRelease {
  void operator()(KRTPPD* ppd) const { ppd->Release(); }
};

TEST(TicketRoundTrip, FilterWritesTheTicketThePanelBuilt) {
  CupsServer& server = CupsServer::Shared();
  std::string error;
  Printer printer("tickets");
  // The server is shared between tests, so the queue is added only when an earlier run has not
  // already made it.
  if (!printer.Exists()) {
    ASSERT_TRUE(server.AddQueue("tickets", FixturePath("JobNotes.ppd"), &error)) << error;
  }
  WriteTestKeys(server.QuillRoot());
  // The keys must be on disk before Reload so the reload picks them up.
  KeyMaterial::Reload();

  // The queue's PPD as printing reads it, with the user's notes.
  const std::string ppd_path = printer.CopyPPD(&error);
  ASSERT_FALSE(ppd_path.empty()) << error;
  ResetProcessGlobals();
  std::unique_ptr<KRTPPD, PPDRelease> ppd(new KRTPPD(ppd_path, 3));
  fs::remove(ppd_path);
  auto note = [&](const char* keyword) {
    return static_cast<PPDXJobNote*>(ppd->GetControls()->FindJobNote(keyword, true));
  };
  ASSERT_NE(note("*Notes1"), nullptr);
  note("*Notes1")->SetNotes("deliver to room 4 (east)");
  note("*DeptPassword")->SetNotes("1234");
  note("*KRUserAuthName")->SetNotes("dom/:anna");
  note("*KRUserAuthPwd")->SetNotes("secret");
  note("*KRNote")->SetNotes("A(B)");

  PrintSettings settings;
  PrintSettingsTicket settings_ticket(nullptr, &settings);
  KRTJobTicket ticket(&settings_ticket, &settings, CreatePostscriptDataFileKey());
  KRTJobNoteList notes(ppd.get(), false);
  ASSERT_EQ(notes.outInjectionData(&ticket, &settings), KRTJobNoteList::kStatusOk)
      << notes.LastError();
  ticket.SavePPDForAllKeys(ppd.get(), "");
  ASSERT_TRUE(ticket.HandToFilter(&printer, &error)) << error;

  const std::string name = ticket.FileName();
  EXPECT_EQ(settings.GetString(CreatePostscriptDataFileKey()), name);
  const std::string* xml = ticket.XMLData();
  ASSERT_NE(xml, nullptr);
  // Drops the name's first character: for a name like "/var/x" this gives QuillRoot/var/x, whereas
  // joining an absolute path would discard QuillRoot.
  const fs::path written = server.QuillRoot() / name.substr(1);
  // Waiting for exactly the ticket's size avoids comparing a half-written file; on a mismatch, the
  // server's error log tail is printed.
  EXPECT_EQ(WaitForFile(written, xml->size()), *xml) << server.ErrorLogTail();
  // Parsing the written file checks that it reads back to the same pieces, not just the same
  // bytes.
  EXPECT_EQ(KRTJobTicket::Parse(ReadFile(written)), *ticket.Pieces());
}

TEST(TicketRoundTrip, TicketThatCannotBeHandedOverStopsThePrint) {
  CupsServer::Shared();
  Printer nowhere("no-such-queue");
  KRTJobTicket ticket(nullptr, nullptr, CreatePostscriptDataFileKey());
  ticket.Add(kSiteHeader, std::string_view("%%KRTDriver\n"));
  std::string error;
  EXPECT_FALSE(ticket.HandToFilter(&nowhere, &error));
  // rfind(prefix, 0) == 0 is a starts-with test, so only the start of the message is fixed.
  EXPECT_EQ(error.rfind("cannot hand the job ticket to the filter: Command_PSTempFileName: ", 0),
            0u)
      << error;
}

}  // namespace
}  // namespace quill::testing
