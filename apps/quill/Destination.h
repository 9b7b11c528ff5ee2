// Destination: the queue a print goes to, found as lp finds it, and the message for a queue that
// does not exist.
#pragma once

#include <string>

namespace quill::cli {

// `given` (-d) when not empty; else the user's default destination as lp finds it: $LPDEST,
// $PRINTER, the default of lpoptions -d, the spooler's default. An instance ("office/duplex")
// keeps only its queue. Throws UsageError when there is none ("no default queue: ...") or the
// spooler cannot be reached.
[[nodiscard]] std::string ResolveQueue(const std::string& given);

// Throws UsageError for `queue`, which the spooler does not know: "no queue named QUEUE" with the
// nearest queue name as a question, or the spooler's state when it cannot be reached.
[[noreturn]] void RefuseUnknownQueue(const std::string& queue);

}  // namespace quill::cli
