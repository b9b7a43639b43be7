// Retrieval into the session's message file and into named files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/library_state.h"
#include "pop3/cpop3.h"
#include "pop3/message_file.h"
#include "pop3_test_support.h"
#include "temp_dir.h"

namespace wrenmail::test {
namespace {

// Every retrieval with the progress switch on asks for the size first.
const char kMessage[] =
    "From: a@example.test\r\n"
    "Subject: dots\r\n"
    "\r\n"
    "..hidden line\r\n"
    "plain line\r\n";

struct RetrieveCase {
  const char* name;
  std::string answer;  // after "+OK"
  int result;          // pop3_RetrieveMail
  std::string stored;  // the message file afterwards
};

TEST(Pop3Retrieval, StoredFileKeepsTheBytesAsSent) {
  const RetrieveCase cases[] = {
      {"stuffed dot kept, terminator stored", std::string(kMessage) + ".\r\n",
       static_cast<int>(sizeof kMessage - 1), std::string(kMessage) + ".\r\n"},
      {"bare line feeds", "Subject: x\n\nbody\n.\n", 17, "Subject: x\n\nbody\n.\n"},
      {"a dot line with text is data", "A: b\r\n\r\n.x\r\n.\r\n", 12, "A: b\r\n\r\n.x\r\n.\r\n"},
  };
  for (const RetrieveCase& c : cases) {
    ScriptedPeer peer({Pop3LoggedIn().Expect().SendSplit("+OK octets\r\n" + c.answer, {3, 20})});
    CPop3 session;
    session.SetTimeOut(2);
    ASSERT_EQ(session.LoginPort("127.0.0.1", peer.port(), "demo", "secret"), 0);
    EXPECT_EQ(session.RetrMail(1), c.result) << c.name;
    std::FILE* file = session.MessageFile();
    ASSERT_NE(file, nullptr) << c.name;
    std::fseek(file, 0, SEEK_END);
    std::string stored(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(stored.data(), 1, stored.size(), file), stored.size());
    EXPECT_EQ(stored, c.stored) << c.name;
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), WithLogin({"RETR 1\r\n"})) << c.name;
    session.Disconnect();
  }
}

// The plain message: what the stored form keeps for the reader (doubled
// dots, the terminating line) is undone, and nothing else changes. A piece
// boundary inside a long line is no line start, so a dot there stays.
TEST(Pop3Retrieval, PlainMessageFileUndoesTheStuffingOnly) {
  const std::string piece_end_dot = std::string(16 * 1024, 'y') + ".tail\r\n";
  const std::string long_dot_line = "." + std::string(40 * 1024, 'z') + "\r\n";
  const RetrieveCase cases[] = {
      {"stuffed dots undone, no terminator", std::string(kMessage) + ".\r\n",
       static_cast<int>(sizeof kMessage - 2),
       "From: a@example.test\r\nSubject: dots\r\n\r\n.hidden line\r\nplain line\r\n"},
      {"bare line feeds as served", "Subject: x\n\n..\nbody\n.\n", 19, "Subject: x\n\n.\nbody\n"},
      {"a dot line of its own and a doubled dot line", "A: b\r\n\r\n...\r\n..\r\n.\r\n", 15,
       "A: b\r\n\r\n..\r\n.\r\n"},
      {"a dot where a piece of a long line begins", "A: b\r\n\r\n" + piece_end_dot + "." + long_dot_line + ".\r\n",
       static_cast<int>(8 + piece_end_dot.size() + long_dot_line.size()),
       "A: b\r\n\r\n" + piece_end_dot + long_dot_line},
      {"empty message", ".\r\n", 0, ""},
  };
  TempDir dir;
  const std::string path = dir.File("plain.eml");
  for (const RetrieveCase& c : cases) {
    ScriptedPeer peer(
        {Pop3LoggedIn().Expect().SendSplit("+OK octets\r\n" + c.answer, {3, 20}).Expect().Send("+OK\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0) << c.name;
    EXPECT_EQ(wrenmail_RetrieveIntoEml(handle, 1, path.c_str(), 1), c.result) << c.name << LastMessage();
    EXPECT_EQ(ReadWholeFile(path), c.stored) << c.name;
    // The answer was read to its end: the next reply is the next command's.
    EXPECT_EQ(pop3_Noop(handle), 0) << c.name;
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
    EXPECT_EQ(peer.Transcript(), WithLogin({"RETR 1\r\n", "NOOP\r\n"})) << c.name;
  }
}

TEST(Pop3Retrieval, LongLinesReachTheFileWhole) {
  // Lines far longer than any reply may be are message data; one of them ends
  // in ".\r\n" right where a piece of the copy ends, which is not the end.
  const std::string long_line(200 * 1024, 'x');
  const std::string tricky = std::string(16 * 1024, 'y') + ".\r\n";
  const std::string body = "A: b\r\n\r\n" + long_line + "\r\n" + tricky + "last\r\n";
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\n" + body + ".\r\n")});
  CPop3 session;
  session.SetTimeOut(2);
  ASSERT_EQ(session.LoginPort("127.0.0.1", peer.port(), "demo", "secret"), 0);
  EXPECT_EQ(session.RetrMail(1), static_cast<int>(body.size()));
  std::FILE* file = session.MessageFile();
  ASSERT_NE(file, nullptr);
  std::string stored(body.size() + 3, '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(stored.data(), 1, stored.size(), file), stored.size());
  EXPECT_EQ(stored, body + ".\r\n");
  session.Disconnect();
}

TEST(Pop3Retrieval, ZeroNumbersAndRefusals) {
  ScriptedPeer peer({Pop3LoggedIn()
                         .Expect()
                         .Send("-ERR There's no message 0.\r\n")
                         .Expect()
                         .Send("+OK\r\nSubject: top\r\n\r\n.\r\n")});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(pop3_RetrieveMail(handle, 0), -1);
  EXPECT_EQ(LastMessage().substr(0, 6), "E2100 ");
  EXPECT_EQ(pop3_QuickScanMail(handle, 0), 16);
  char subject[32];
  EXPECT_EQ(pop3_GetMailSubject(handle, subject, sizeof subject, 0), 0);
  EXPECT_STREQ(subject, "top");
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
  peer.Finish();
  Lines sent = peer.Transcript();
  sent.resize(4);
  EXPECT_EQ(sent, WithLogin({"RETR 0\r\n", "TOP 1 0\r\n"}));
}

TEST(Pop3Retrieval, NotReadyAnswersPerOperation) {
  const int handle = pop3_NewHandle();
  EXPECT_EQ(pop3_RetrieveMail(handle, 1), 0);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  EXPECT_EQ(pop3_QuickScanMail(handle, 1), -2);
  EXPECT_EQ(LastMessage(), "E2107 No connection or connection severed.");
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, "/nonexistent/x", 1), -1);
  EXPECT_EQ(LastMessage(), "");
  pop3_Quit(handle);
}

TEST(Pop3Retrieval, ConnectionLostInsideTheAnswer) {
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\nSubject: cut\r\n\r\nhalf a body").Close()});
  CPop3 session;
  session.SetTimeOut(2);
  ASSERT_EQ(session.LoginPort("127.0.0.1", peer.port(), "demo", "secret"), 0);
  EXPECT_EQ(session.RetrMail(1), -1);
  peer.Finish();
}

std::string Subject(int handle) {
  char subject[64] = "unchanged";
  pop3_GetMailSubject(handle, subject, sizeof subject, 0);
  return subject;
}

TEST(Pop3Retrieval, NoMessageFileLeavesNothingOfThePreviousMessage) {
  ScriptedPeer peer({Pop3LoggedIn()
                         .Expect()
                         .Send("+OK\r\nSubject: first\r\n\r\nx\r\n.\r\n")
                         .Expect()
                         .Send("+OK\r\nSubject: second\r\n\r\ny\r\n.\r\n")
                         .Expect()
                         .Send("+OK\r\n")});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  ASSERT_GT(pop3_RetrieveMail(handle, 1), 0);
  EXPECT_EQ(Subject(handle), "first");
  const std::string temp_dir = State().temp_dir;
  State().temp_dir = "/nonexistent/wrenmail-temp";
  EXPECT_EQ(pop3_RetrieveMail(handle, 2), 0);
  State().temp_dir = temp_dir;
  EXPECT_EQ(Subject(handle), "");
  EXPECT_EQ(pop3_GetAttachCount(handle), 1);
  char raw[8];
  EXPECT_EQ(pop3_ReadAttachedRaw(handle, raw, sizeof raw), -1);
  EXPECT_EQ(pop3_Noop(handle), 0);
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
}

// The reader counts in 32 bits, so the session's message file has room for
// MessageFileRoom() bytes, terminating line included; lowered here so the
// limit is reached with a few bytes instead of 2 GiB.
TEST(Pop3Retrieval, MessageBeyondTheReadersRoomIsRefusedButStoresIntoAFile) {
  const std::string head = "Subject: big\r\n\r\n";  // 16 bytes
  struct SizeCase {
    int body_bytes;  // plus the header and ".\r\n"
    int result;
    const char* message;
  };
  constexpr int kRoom = 64;
  const SizeCase cases[] = {
      {kRoom - 16 - 3 - 2, kRoom - 3, ""},  // fills the room exactly
      {kRoom - 16 - 3 - 1, -1, "E1220 Message 1 is too large to read here; retrieve it into a file"},
      {10 * kRoom, -1, "E1220 Message 1 is too large to read here; retrieve it into a file"},
  };
  TempDir dir;
  const std::string path = dir.File("big.eml");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.body_bytes);
    const std::string message = head + std::string(static_cast<size_t>(c.body_bytes), 'b') + "\r\n";
    ScriptedPeer peer({Pop3LoggedIn()
                           .Expect()
                           .Send("+OK\r\n" + message + ".\r\n")
                           .Expect()
                           .Send("+OK\r\n")
                           .Expect()
                           .Send("+OK\r\n" + message + ".\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    SetMessageFileRoom(kRoom);
    EXPECT_EQ(pop3_RetrieveMail(handle, 1), c.result);
    EXPECT_EQ(LastMessage().substr(0, 5) == "I2105" ? "" : LastMessage(), c.message);
    EXPECT_EQ(Subject(handle), c.result > 0 ? "big" : "");
    // The refused answer was read to its end: the next command is in step.
    EXPECT_EQ(pop3_Noop(handle), 0);
    // A named file has no such bound.
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 1), static_cast<int>(message.size()));
    EXPECT_EQ(ReadWholeFile(path), message + ".\r\n");
    SetMessageFileRoom(-1);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
  }
}

TEST(Pop3Retrieval, SizeOfNoMessageKeepsTheLastReply) {
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK noop done\r\n").Expect().Send("+OK 2 340\r\n")});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(pop3_Noop(handle), 0);
  char reply[64];
  ASSERT_EQ(pop3_GetReply(handle, reply, sizeof reply), 0);
  const std::string noop_reply = reply;
  ASSERT_NE(noop_reply, "");
  for (const int n : {0, -1}) {
    EXPECT_EQ(pop3_GetMailSize(handle, n), -1);
    EXPECT_EQ(LastMessage(), "E1201 Syntax: pop3_GetMailSize requires mail message number > 0");
    EXPECT_EQ(pop3_GetReply(handle, reply, sizeof reply), 0);
    EXPECT_EQ(reply, noop_reply) << n;
  }
  EXPECT_EQ(pop3_GetMailSize(handle, 2), 340);
  EXPECT_EQ(pop3_GetReply(handle, reply, sizeof reply), 0);
  EXPECT_STREQ(reply, "+OK 2 340\r\n");
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
}

int g_questions = 0;
int g_answer = 0;
std::string g_asked;

int Answer(void*, const char* caption, const char* text) {
  ++g_questions;
  g_asked = std::string(caption) + "|" + text;
  return g_answer;
}

TEST(Pop3Retrieval, IntoANamedFileAsksBeforeReplacing) {
  TempDir dir;
  const std::string path = dir.File("message.eml");
  wrenmail_display display{};
  display.ask_yes_no = Answer;
  wrenmail_SetDisplay(&display);

  struct ReplaceCase {
    bool exists;
    int overwrite;
    int answer;
    int result;
    int questions;
    bool sent;
    std::string content;
  };
  const ReplaceCase cases[] = {
      {false, 0, 0, 14, 0, true, ""},     // nothing to replace: no question
      {true, 0, 0, -1, 1, false, "old"},  // No: nothing sent, nothing written
      {true, 0, 1, 14, 1, true, ""},      // Yes: replaced
      {true, 1, 0, 14, 0, true, ""},      // overwrite flag: no question
  };
  for (const ReplaceCase& c : cases) {
    std::remove(path.c_str());
    if (c.exists) WriteWholeFile(path, "old");
    g_questions = 0;
    g_answer = c.answer;
    ScriptedPeer peer({Pop3LoggedIn().Expect(1500).Send("+OK\r\nA: b\r\n\r\nBody\r\n.\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 3, path.c_str(), c.overwrite), c.result);
    EXPECT_EQ(g_questions, c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(g_asked, "File Exists|Replace " + path);
    }
    EXPECT_EQ(ReadWholeFile(path), c.sent ? "A: b\r\n\r\nBody\r\n.\r\n" : c.content);
    // The named file never becomes the session's message.
    char raw[8];
    EXPECT_EQ(pop3_ReadAttachedRaw(handle, raw, sizeof raw), -1);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
    EXPECT_EQ(peer.Transcript()[2], c.sent ? "RETR 3\r\n" : "QUIT\r\n");
  }
  wrenmail_SetDisplay(nullptr);
}

TEST(Pop3Retrieval, WithoutAQuestionCallbackNothingIsReplaced) {
  TempDir dir;
  const std::string path = dir.File("kept.eml");
  WriteWholeFile(path, "keep me");
  ScriptedPeer peer({Pop3LoggedIn().Expect(1000)});
  const int handle = LoginTo(peer);
  ASSERT_GT(handle, 0);
  // Standard input of a test run is not a terminal: the answer is No.
  EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, path.c_str(), 0), -1);
  EXPECT_EQ(ReadWholeFile(path), "keep me");
  pop3_SetTimeOut(handle, 0);
  pop3_Quit(handle);
}

// What is wrong with the target shows before RETR: the message stays on the
// server rather than being downloaded only to be dropped.
TEST(Pop3Retrieval, UnusableTargetIsRefusedBeforeRetr) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.eml"));
  const struct {
    const char* name;
    std::string path;
    std::string message;
  } cases[] = {
      {"missing folder", "/nonexistent/folder/m.eml", "E1202 Error opening file: /nonexistent/folder/m.eml"},
      {"empty path", "", "E1202 Error opening file: "},
      {"a folder", dir.File("folder.eml"),
       "E2307 Error opening file " + dir.File("folder.eml") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(pop3_RetrieveIntoFile(handle, 1, c.path.c_str(), 1), -1);
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(pop3_Noop(handle), 0);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
    Lines sent = peer.Transcript();
    sent.resize(3);
    EXPECT_EQ(sent, WithLogin({"NOOP\r\n"}));
  }
  // Nothing was left behind in the folder either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

std::vector<std::string> FolderNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

struct CutCase {
  const char* name;
  PeerScript script;  // the answer to RETR 4, cut
  std::string message;
};

// A retrieval cut short, whatever cut it, leaves the caller's earlier copy
// as it was and no half-written file anywhere. A close inside the message is
// reported against the message: the bytes before it are the sender's text,
// not the server's parting words, even when they read like a reply.
TEST(Pop3Retrieval, CutRetrievalKeepsTheEarlierFileAndNamesTheMessage) {
  const std::string closed = "E2108 Connection closed by the server during message 4";
  const std::string head = "+OK 300 octets\r\nSubject: new\r\n\r\n";
  CutCase cases[] = {
      {"close at a line end", Pop3LoggedIn().Expect().Send(head + "first line\r\n").Close(), closed},
      {"close inside a line", Pop3LoggedIn().Expect().Send(head + "421 4.7.0 Account suspended, call now").Close(),
       closed},
      {"stall", Pop3LoggedIn().Expect().Send(head + "half a li").Silence(2000),
       "E2111 Transfer timed out after 1 seconds; connection dropped"},
  };
  const struct {
    const char* name;
    int (*call)(int, int, const char*, int);
  } calls[] = {{"stored form", pop3_RetrieveIntoFile}, {"plain message", wrenmail_RetrieveIntoEml}};
  for (CutCase& c : cases) {
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(c.name) + ", " + call.name);
      TempDir dir;
      const std::string path = dir.File("kept.eml");
      WriteWholeFile(path, "Subject: old\r\n\r\ncomplete\r\n");
      ScriptedPeer peer({c.script});
      const int handle = LoginTo(peer, 1);
      ASSERT_GT(handle, 0);
      EXPECT_EQ(call.call(handle, 4, path.c_str(), 1), -1);
      EXPECT_EQ(LastMessage(), c.message);
      EXPECT_EQ(ReadWholeFile(path), "Subject: old\r\n\r\ncomplete\r\n");
      EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"kept.eml"});
      pop3_Quit(handle);
    }
  }
}

// A retrieval that fails part way leaves no message to read: not the last
// one's header over the new one's partial file, nor either of them alone.
TEST(Pop3Retrieval, FailedRetrievalLeavesNoMessageToRead) {
  const std::string first =
      "Subject: first\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\n\r\none\r\n--b\r\nContent-Type: text/plain; name=a.txt\r\n\r\ntwo\r\n--b--\r\n";
  const PeerScript failures[] = {
      Pop3LoggedIn().Expect().Send("+OK\r\n" + first + ".\r\n").Expect().Send("+OK\r\nSubject: second\r\n\r\nhal").Close(),
      // An empty answer is a failed retrieval too.
      Pop3LoggedIn().Expect().Send("+OK\r\n" + first + ".\r\n").Expect().Send("+OK\r\n.\r\n"),
  };
  for (const PeerScript& script : failures) {
    ScriptedPeer peer({script});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(pop3_RetrieveMail(handle, 1), static_cast<int>(first.size()));
    ASSERT_EQ(Subject(handle), "first");
    EXPECT_EQ(pop3_RetrieveMail(handle, 2), -1);
    EXPECT_EQ(Subject(handle), "");
    char text[64];
    EXPECT_EQ(pop3_GetMailHeader(handle, text, sizeof text, 0), -1);
    EXPECT_EQ(pop3_OpenAttached(handle, 2), -1);
    EXPECT_EQ(pop3_ReadAttachedRaw(handle, text, sizeof text), -1);
    EXPECT_EQ(pop3_OpenReadBodyText(handle), -1);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
  }
}

struct MeterCalls {
  std::string title;
  int job = -1;
  int updates = 0;
  int last_complete = 0;
  int hides = 0;
};
MeterCalls g_meter;

TEST(Pop3Retrieval, ProgressMeterCountsTheCopyAgainstTheListedSize) {
  wrenmail_display display{};
  display.meter_begin = [](void*, const char* title, const char*, const char*, const char*, int job) {
    g_meter.title = title;
    g_meter.job = job;
  };
  display.meter_update = [](void*, const char*, const char*, const char*, int complete) {
    ++g_meter.updates;
    g_meter.last_complete = complete;
  };
  display.meter_hide = [](void*) { ++g_meter.hides; };
  wrenmail_SetDisplay(&display);
  g_meter = MeterCalls();

  // The meter hears of the copy once per 16 KiB moved and once at the end
  // with the total, never once per line.
  const std::string kiloLine = std::string(1022, 'x') + "\r\n";
  std::string forty_lines = "A: b\r\n\r\n";
  while (forty_lines.size() + kiloLine.size() <= 40 * 1024) forty_lines += kiloLine;
  forty_lines += std::string(40 * 1024 - forty_lines.size() - 2, 'y') + "\r\n";
  const struct {
    std::string body;
    int updates;
  } cases[] = {
      {"A: b\r\n\r\none\r\ntwo\r\n", 1},  // one block: the final update alone
      {forty_lines, 3},                      // at 16 KiB, at 32 KiB, and the total
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.size());
    g_meter = MeterCalls();
    ScriptedPeer peer({Pop3LoggedIn()
                           .Expect()
                           .Send("+OK 1 " + std::to_string(c.body.size()) + "\r\n")
                           .Expect()
                           .Send("+OK\r\n" + c.body + ".\r\n")});
    const int handle = LoginTo(peer);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(pop3_SetProgressBar(handle, 1), 0);
    EXPECT_EQ(pop3_RetrieveMail(handle, 1), static_cast<int>(c.body.size()));
    EXPECT_EQ(g_meter.title, "Retrieving Mail");
    EXPECT_EQ(g_meter.job, static_cast<int>(c.body.size()));
    EXPECT_EQ(g_meter.updates, c.updates);
    EXPECT_EQ(g_meter.last_complete, static_cast<int>(c.body.size()));
    EXPECT_EQ(g_meter.hides, 1);
    pop3_SetTimeOut(handle, 0);
    pop3_Quit(handle);
    peer.Finish();
    Lines sent = peer.Transcript();
    sent.resize(4);
    EXPECT_EQ(sent, WithLogin({"LIST 1\r\n", "RETR 1\r\n"}));
  }
  wrenmail_SetDisplay(nullptr);
}

TEST(Pop3Retrieval, MessageFileIsPrivateAndNameless) {
  ScriptedPeer peer({Pop3LoggedIn().Expect().Send("+OK\r\nA: b\r\n\r\nx\r\n.\r\n")});
  CPop3 session;
  session.SetTimeOut(2);
  ASSERT_EQ(session.LoginPort("127.0.0.1", peer.port(), "demo", "secret"), 0);
  ASSERT_GT(session.RetrMail(1), 0);
  struct stat info {};
  ASSERT_EQ(fstat(fileno(session.MessageFile()), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_nlink, 0u);  // no name on disk
  session.Disconnect();
}

}  // namespace
}  // namespace wrenmail::test
