// Guard for tests that put datagrams on the wire.
//
// Tests that broadcast, or that send anywhere but loopback, must only ever run
// inside the private network namespace that the test command creates: there
// the only interface is `lo` and nothing leaves the machine. A test calls
// REQUIRE_PRIVATE_NETNS() first; outside such a namespace it is skipped with
// the reason, never run against a real LAN.
#pragma once

#include <string>

namespace testsupport {

// True when every interface that is up is a loopback interface. Otherwise
// false, with the name of the first outside interface in *why.
bool InPrivateNetworkNamespace(std::string* why);

// True in a user namespace of its own (the uid map is not the whole range):
// there no capability reaches the machine's real clock. Tests that could set
// the clock if something went wrong skip outside one. A Windows program can
// tell only under Wine (elsewhere: false).
bool InOwnUserNamespace();

}  // namespace testsupport

#define REQUIRE_PRIVATE_NETNS()                                              \
  do {                                                                       \
    std::string why_;                                                        \
    if (!::testsupport::InPrivateNetworkNamespace(&why_))                    \
      GTEST_SKIP() << "not in a private network namespace (" << why_         \
                   << "); run the README's test command";                    \
  } while (0)
