// SpoolerReach: whether the print spooler this process talks to answers at all, and its address
// as a user would name it, so that "no such queue" and "no spooler" are told apart.
#pragma once

#include <string>

namespace quill {

// The spooler's address: "HOST:PORT", or the local socket's path ("/run/cups/cups.sock").
std::string SpoolerAddress();

// True when a connection to the spooler can be opened (within a few seconds).
bool SpoolerReachable();

// "cannot reach the print spooler at ADDRESS (it is not running?)".
std::string UnreachableSpoolerText();

}  // namespace quill
