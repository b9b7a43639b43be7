// Windows reads some names as devices in every folder and with any
// extension (NUL, CON, AUX, PRN, COM1, LPT1). A message retrieved "into" one
// would be lost while the call reported success: the library must refuse
// them as it refuses any file that is not a regular one, before the message
// is asked for, so the session goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "pop3_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

TEST(WindowsDeviceNames, RetrievalIntoADeviceIsRefusedAndConsumesNothing) {
  TempDir dir;
  const std::string names[] = {"NUL", dir.File("nul.eml"), dir.File("CON"), dir.File("aux.txt")};
  // For each name only the NOOP after it: no RETR is sent for a refused target.
  PeerScript script = Pop3LoggedIn();
  for (size_t i = 0; i < std::size(names); ++i) script.Expect().Send("+OK\r\n");
  ScriptedPeer peer({script});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, name.c_str(), 1), -1);
    // Refused as no regular file once it is seen to exist, or at the open
    // (Wine's CON opens for neither); never taken as a file to write.
    const std::string message = LastMessage();
    EXPECT_TRUE(message == "E2307 Error opening file " + name + ": not a regular file" ||
                message == "E1202 Error opening file: " + name)
        << message;
    EXPECT_EQ(pop3_Noop(handle), 0);
  }
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
  EXPECT_TRUE(peer.Finish()) << peer.Problem();
  for (const std::string& sent : peer.Transcript()) EXPECT_NE(sent.substr(0, 4), "RETR");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace wrenmail::test
