// Eight threads at once against the real servers, each on its own sessions:
// an SMTP login, a mail with an attachment and a quit; a POP3 login, STAT,
// LIST and RETR of a message delivered for it alone, and a quit; a stored
// message opened and read. Each thread must see exactly what it would see
// alone. Meant to run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mail_servers.h"
#include "temp_dir.h"
#include "wrenmail.h"
#include "last_message.h"

namespace wrenmail::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;  // per thread
// A bound on the whole run, far above what it needs, so a hang ends as a
// failure rather than as the test runner's time-out.
constexpr auto kRunLimit = std::chrono::seconds(120);

std::string Subject(int thread) { return "thread " + std::to_string(thread) + " of the stress test"; }

std::string StoredMessage(int thread) {
  return "From: sender@example.test\r\nTo: demo@example.test\r\nSubject: " + Subject(thread) +
         "\r\n\r\nbody of thread " + std::to_string(thread) + "\r\n";
}

std::string Text(int (*get)(int, char*, int, int), int handle) {
  char buffer[256];
  if (get(handle, buffer, sizeof buffer, 0) < 0) return "<failed>";
  return buffer;
}

// What one thread found wrong; empty when nothing.
struct Outcome {
  std::string problem;
  void Note(const std::string& what) {
    if (problem.empty()) problem = what + ": " + LastMessage();
  }
};

void SendOne(const MailServers& servers, int thread, const std::string& attachment, Outcome& out) {
  const int h = smtp_LoginMailPort("127.0.0.1", servers.smtp_port, "Stress Test", "stress", "example.test");
  if (h <= 0) return out.Note("smtp login");
  const std::string to = servers.user + "@" + servers.domain;
  if (smtp_AddAttachFile(h, attachment.c_str(), 0, "", 0) != 0) out.Note("attach");
  if (smtp_SendMail(h, to.c_str(), nullptr, nullptr, ("sent by " + Subject(thread)).c_str(), "hello",
                    nullptr, 0) != 0) {
    out.Note("send");
  }
  if (smtp_Quit(h) != 0) out.Note("smtp quit");
}

// Finds the message delivered for this thread among those the mailbox held
// at login, by its subject; reads only, deletes nothing.
void ReadMailbox(const MailServers& servers, int thread, Outcome& out) {
  const int h = pop3_NewHandle();
  if (h <= 0) return out.Note("pop3 handle");
  if (pop3_LoginPort(h, "127.0.0.1", servers.pop3_port, servers.user.c_str(), servers.password.c_str()) != 0) {
    out.Note("pop3 login");
    pop3_Quit(h);
    return;
  }
  const int count = pop3_MailStatus(h);
  if (count < kThreads) out.Note("stat gave " + std::to_string(count));
  if (pop3_ListMails(h) < 0) out.Note("list");
  bool found = false;
  // Bounded by the count at login: mails the others send later are not seen.
  for (int message = 1; message <= count && !found; ++message) {
    if (pop3_RetrieveMail(h, message) < 0) {
      out.Note("retr " + std::to_string(message));
      break;
    }
    found = Text(pop3_GetMailSubject, h) == Subject(thread);
  }
  if (!found) out.Note("own message not found");
  if (pop3_Quit(h) != 0) out.Note("pop3 quit");
}

void ReadStored(const std::string& path, int thread, Outcome& out) {
  const int h = pop3_NewHandle();
  if (h <= 0) return out.Note("reader handle");
  if (pop3_OpenMailFile(h, path.c_str()) != 0) out.Note("open stored");
  if (Text(pop3_GetMailSubject, h) != Subject(thread)) out.Note("stored subject");
  if (pop3_OpenReadBodyText(h) < 0) out.Note("open body");
  char body[256] = {};
  if (pop3_ReadBodyText(h, body, sizeof body) < 0) out.Note("read body");
  if (std::string(body).find("body of thread " + std::to_string(thread)) == std::string::npos) {
    out.Note("stored body [" + std::string(body) + "]");
  }
  pop3_Quit(h);
}

TEST(ThreadStress, EightThreadsOnTheirOwnSessionsEachSeeWhatTheyWouldAlone) {
  WRENMAIL_REQUIRE_MAIL_SERVERS(servers);
  TempDir dir;
  ClearMaildir(servers);
  std::vector<std::string> stored;
  for (int t = 0; t < kThreads; ++t) {
    DeliverToMaildir(servers, StoredMessage(t));
    stored.push_back(dir.File("stored-" + std::to_string(t) + ".eml"));
    WriteWholeFile(stored.back(), StoredMessage(t));
  }
  const std::string attachment = dir.File("attachment.bin");
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteWholeFile(attachment, bytes);

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  std::atomic<bool> go{false};
  std::vector<Outcome> outcomes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < kRounds && outcomes[t].problem.empty(); ++round) {
        if (std::chrono::steady_clock::now() > deadline) return outcomes[t].Note("out of time");
        ReadMailbox(servers, t, outcomes[t]);
        SendOne(servers, t, attachment, outcomes[t]);
        ReadStored(stored[t], t, outcomes[t]);
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(outcomes[t].problem, "") << "thread " << t;
  EXPECT_TRUE(WaitForMessages(servers, kThreads + kThreads * kRounds));
  ClearMaildir(servers);
}

}  // namespace
}  // namespace wrenmail::test
