/*
 * Generates command identifiers, builds file paths that stay inside the cache folder, and scales
 * the spooler channel's polling sleeps. NewCommandIdentifier takes 16 bytes from getrandom, or
 * from std::random_device when getrandom fails, and formats them as an upper-case UUID.
 * ConfinedCachePath and ConnectionErrorFilePath both check names with IsCacheFileName and then
 * prepend CacheFolder(), so each path they return lies directly in the resolved folder. Sleep
 * multiplies each wait by TimeScale, where a factor from SetTimeScale takes precedence over the
 * environment value, and the environment is read only once per process.
 */
#include "server/SpoolerCommands.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "platform/Paths.h"

namespace quill {
namespace {

// A function-local static, so it is initialised on its first call whatever the static
// initialisation order; empty means no SetTimeScale factor is in force.
std::optional<double>& scale_override() {
  static std::optional<double> scale;
  return scale;
}

double ScaleFromEnvironment() {
  const char* text = std::getenv(SpoolerWaits::kScaleVariable);
  if (text == nullptr) return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // A text with no leading number, or with a zero or negative value, gives 1. For example "0.05"
  // gives 0.05, while "abc" leaves end == text and gives 1.
  return (end != text && value > 0.0) ? value : 1.0;
}

}  // namespace

std::string NewCommandIdentifier() {
  // From the kernel's random source: a ticket's name must not be guessable from the names a
  // user saw before (a seeded generator's next outputs follow from a few of its last).
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may return fewer bytes than asked, or 0, or fail with EINTR; each of these cases
  // just loops and asks for the rest.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No kernel source (a system without getrandom): the library's device-backed one.
      static thread_local std::random_device device;
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<unsigned char>(device());
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  // 32 hex digits and four dashes make 36 characters, plus the terminating NUL.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string CacheFolder() { return Paths::Resolve(kCacheFolder); }

bool IsCacheFileName(std::string_view name) {
  // Rejecting "." and ".." keeps CacheFolder() + name from naming the folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // A '/' would reach into a subfolder or out of the folder. Bytes below 0x20 include NUL, so a
    // view with an embedded NUL fails here.
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::optional<std::string> ConfinedCachePath(std::string_view nameOrPath) {
  if (IsCacheFileName(nameOrPath)) return CacheFolder() + std::string(nameOrPath);
  // Two prefixes are accepted, the system's folder name and the resolved one, and the rest after
  // the prefix must itself be a plain name. For example kCacheFolder + "a.txt" maps to
  // CacheFolder() + "a.txt", but kCacheFolder + "sub/a.txt" fails on its '/', and the bare prefix
  // fails because its rest is empty.
  for (const std::string& folder : {std::string(kCacheFolder), CacheFolder()}) {
    if (nameOrPath.substr(0, folder.size()) == folder &&
        IsCacheFileName(nameOrPath.substr(folder.size()))) {
      // Whichever prefix matched, the result is rebuilt under the resolved folder.
      return CacheFolder() + std::string(nameOrPath.substr(folder.size()));
    }
  }
  return std::nullopt;
}

std::optional<std::string> ConnectionErrorFilePath(std::string_view identifier) {
  std::string name = "ConnectionErrorInfoFile" + std::string(identifier) + ".txt";
  // The name check rejects an identifier that holds '/' or control characters, so the file cannot
  // land outside the folder.
  if (identifier.find('\0') != std::string_view::npos || !IsCacheFileName(name)) {
    return std::nullopt;
  }
  return CacheFolder() + name;
}

double SpoolerWaits::TimeScale() {
  if (scale_override()) return *scale_override();
  // The environment is read once, at the first call that finds no override; changing the variable
  // later has no effect on this process.
  static const double from_environment = ScaleFromEnvironment();
  return from_environment;
}

void SpoolerWaits::SetTimeScale(double scale) {
  // A zero or negative factor is ignored and the previous setting stays.
  if (scale > 0.0) scale_override() = scale;
}

void SpoolerWaits::ResetTimeScale() { scale_override().reset(); }

void SpoolerWaits::Sleep(double milliseconds) {
  // For example, a 100 ms sleep with factor 0.05 lasts 5 ms.
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds * TimeScale()));
}

}  // namespace quill
