// What the logins read from a server before they authenticate (EHLO and
// CAPA), which mechanism they choose, and the lines they send and trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/pop3_capabilities.h"
#include "smtp/sasl.h"
#include "smtp/smtp_capabilities.h"

namespace wrenmail {
namespace {

using Names = std::vector<std::string>;

// Each case gives ParseEhloReply a whole reply and checks every field. The first line is the
// greeting and is skipped, so in the third case the STARTTLS on line one is not counted, while the
// bare SIZE on the last line sets size_offered and leaves size at 0.
TEST(EhloReply, CapabilitiesAreRead) {
  struct Case {
    const char* reply;
    bool starttls, pipelining, eightbitmime, size_offered;
    // A SIZE number too long to read is capped at 1LL << 53, while one with trailing letters gives
    // 0 yet still marks SIZE as offered.
    long long size;
    // Names come out upper-cased, each once, in the order first seen: the second case gets LOGIN
    // from the old AUTH= line, then PLAIN and XOAUTH2, and drops the repeated LOGIN.
    Names auth;
  } cases[] = {
      {"250-mail.example\r\n250-STARTTLS\r\n250-AUTH PLAIN LOGIN\r\n250 SIZE 1000\r\n", true, false, false, true,
       1000, {"PLAIN", "LOGIN"}},
      // Keywords in any case, the old AUTH= form, repeats once, LF alone.
      {"250-x\n250-starttls\n250-Auth=login\n250-auth Plain LOGIN xoauth2\n250-PIPELINING\n250 8bitmime\n", true,
       true, true, false, 0, {"LOGIN", "PLAIN", "XOAUTH2"}},
      // The greeting line is no capability, whatever it says.
      {"250-STARTTLS\r\n250 SIZE\r\n", false, false, false, true, 0, {}},
      {"250 mail.example\r\n", false, false, false, false, 0, {}},
      // Malformed names and numbers are dropped, not shown or obeyed.
      {"250-x\r\n250-AUTH %s%n PLAIN A_NAME_LONGER_THAN_TWENTY bad/name\r\n250 SIZE 12abc\r\n", false, false, false,
       true, 0, {"PLAIN"}},
      {"250-x\r\n250 SIZE 99999999999999999999999999999\r\n", false, false, false, true, 1LL << 53, {}},
      // Lines without a reply code, and an unterminated last line.
      {"250-x\r\nSTARTTLS\r\n250 AUTH LOGIN", false, false, false, false, 0, {"LOGIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const SmtpCapabilities found = ParseEhloReply(c.reply);
    EXPECT_EQ(found.starttls, c.starttls);
    EXPECT_EQ(found.pipelining, c.pipelining);
    EXPECT_EQ(found.eightbitmime, c.eightbitmime);
    EXPECT_EQ(found.size_offered, c.size_offered);
    EXPECT_EQ(found.size, c.size);
    EXPECT_EQ(found.auth, c.auth);
  }
}

// ParseCapaLines takes the response with or without its +OK status line and reads keywords in any
// case. The lone "." ends the list, so the third case finds neither STLS nor SASL. SASL names are
// upper-cased and kept once each: "plain xoauth2 PLAIN" gives PLAIN, XOAUTH2. A tab also separates
// them.
TEST(CapaLines, CapabilitiesAreRead) {
  struct Case {
    const char* lines;
    bool stls, user;
    Names sasl;
  } cases[] = {
      {"+OK Capability list follows\r\nTOP\r\nUSER\r\nSTLS\r\nSASL PLAIN LOGIN\r\n.\r\n", true, true,
       {"PLAIN", "LOGIN"}},
      {"user\nsasl plain xoauth2 PLAIN\n", false, true, {"PLAIN", "XOAUTH2"}},
      // Nothing after the end line counts.
      {"TOP\r\n.\r\nSTLS\r\nSASL PLAIN\r\n", false, false, {}},
      {"SASL\t%n bad/name GSSAPI\r\n", false, false, {"GSSAPI"}},
      {"", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const Pop3Capabilities found = ParseCapaLines(c.lines);
    EXPECT_EQ(found.stls, c.stls);
    EXPECT_EQ(found.user, c.user);
    EXPECT_EQ(found.sasl, c.sasl);
  }
}

// With no name wanted, PLAIN beats LOGIN whatever the offer order, and XOAUTH2 or CRAM-MD5 is
// never picked unasked. A wanted name is matched in any case and must still be offered.
TEST(SaslChoice, SmtpTakesTheBestOfferedOrTheNamedOne) {
  struct Case {
    const char* wanted;
    const char* ehlo_auth;
    SaslChoiceError error;
    SaslMechanism mechanism;
    // On success this is the chosen name. On failure it says what was missing ("PLAIN or LOGIN",
    // or "AUTH" when there is no AUTH line) or gives the unknown name upper-cased, as "cram-md5"
    // becomes "CRAM-MD5".
    const char* name;
  } cases[] = {
      {"", "AUTH LOGIN PLAIN", SaslChoiceError::kNone, SaslMechanism::kPlain, "PLAIN"},
      {"", "AUTH LOGIN XOAUTH2", SaslChoiceError::kNone, SaslMechanism::kLogin, "LOGIN"},
      {"", "AUTH XOAUTH2 CRAM-MD5", SaslChoiceError::kNotOffered, SaslMechanism::kPlain, "PLAIN or LOGIN"},
      {"", "X-NO-AUTH", SaslChoiceError::kNoAuth, SaslMechanism::kPlain, "AUTH"},
      {"PLAIN", "X-NO-AUTH", SaslChoiceError::kNotOffered, SaslMechanism::kPlain, "PLAIN"},
      {"login", "AUTH LOGIN PLAIN", SaslChoiceError::kNone, SaslMechanism::kLogin, "LOGIN"},
      {"XOAUTH2", "AUTH xoauth2", SaslChoiceError::kNone, SaslMechanism::kXoauth2, "XOAUTH2"},
      {"XOAUTH2", "AUTH PLAIN", SaslChoiceError::kNotOffered, SaslMechanism::kXoauth2, "XOAUTH2"},
      {"cram-md5", "AUTH CRAM-MD5", SaslChoiceError::kUnknown, SaslMechanism::kPlain, "CRAM-MD5"},
      {"USER", "AUTH PLAIN", SaslChoiceError::kUnknown, SaslMechanism::kPlain, "USER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wanted) + " / " + c.ehlo_auth);
    // The "250-x" line is put in front because the parser skips the first line as the greeting;
    // without it the AUTH line itself would be lost.
    const SaslChoice choice = ChooseSmtpMechanism(c.wanted, ParseEhloReply(std::string("250-x\r\n250 ") + c.ehlo_auth));
    EXPECT_EQ(choice.error, c.error);
    // For kUnknown the mechanism is not compared, since an unknown name maps to none.
    if (c.error != SaslChoiceError::kUnknown) {
      EXPECT_EQ(choice.mechanism, c.mechanism);
    }
    EXPECT_EQ(choice.name, c.name);
  }
}

// With no name wanted, PLAIN from SASL is preferred, else USER/PASS, which is also chosen when
// CAPA gave nothing, so this choice does not fail. A wanted USER needs USER in CAPA, and
// DIGEST-MD5 stays unknown even when offered.
TEST(SaslChoice, Pop3TakesPlainElseUserAndPass) {
  struct Case {
    const char* wanted;
    const char* capa;
    SaslChoiceError error;
    SaslMechanism mechanism;
  } cases[] = {
      {"", "USER\r\nSASL LOGIN PLAIN\r\n", SaslChoiceError::kNone, SaslMechanism::kPlain},
      {"", "USER\r\nSASL LOGIN\r\n", SaslChoiceError::kNone, SaslMechanism::kUserPass},
      {"", "", SaslChoiceError::kNone, SaslMechanism::kUserPass},  // no CAPA at all
      {"user", "USER\r\n", SaslChoiceError::kNone, SaslMechanism::kUserPass},
      {"USER", "SASL PLAIN\r\n", SaslChoiceError::kNotOffered, SaslMechanism::kUserPass},
      {"LOGIN", "SASL LOGIN\r\n", SaslChoiceError::kNone, SaslMechanism::kLogin},
      {"XOAUTH2", "SASL PLAIN\r\n", SaslChoiceError::kNotOffered, SaslMechanism::kXoauth2},
      {"DIGEST-MD5", "SASL DIGEST-MD5\r\n", SaslChoiceError::kUnknown, SaslMechanism::kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wanted) + " / " + c.capa);
    const SaslChoice choice = ChoosePop3Mechanism(c.wanted, ParseCapaLines(c.capa));
    EXPECT_EQ(choice.error, c.error);
    if (c.error != SaslChoiceError::kUnknown) {
      EXPECT_EQ(choice.mechanism, c.mechanism);
    }
  }
}

// The exchanges as a server sees them, with the answer to each challenge.
TEST(SaslExchange, LinesOfEachMechanism) {
  struct Case {
    SaslMechanism mechanism;
    const char* user;
    const char* secret;
    // An empty command means AuthCommand sends nothing for USER/PASS.
    std::string command;
    // The last answer in each list is "*", the line SMTP and POP3 AUTH use to cancel, given once
    // the expected challenges are used up. PLAIN repeats its initial response for a first
    // challenge, and XOAUTH2 answers its first with an empty line.
    std::vector<std::string> answers;  // to challenges 0, 1, ...
  } cases[] = {
      // base64("\0tim\0tanstaaftanstaaf"), the RFC 4616 example
      {SaslMechanism::kPlain, "tim", "tanstaaftanstaaf", "AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n",
       {"AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n", "*\r\n"}},
      {SaslMechanism::kLogin, "tim", "p\xC3\xA4ss", "AUTH LOGIN\r\n", {"dGlt\r\n", "cMOkc3M=\r\n", "*\r\n"}},
      // base64("user=someuser@example.com\1auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\1\1")
      {SaslMechanism::kXoauth2, "someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg",
       "AUTH XOAUTH2 dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQm"
       "hkSFJoZG1semRHRXVZMjl0Q2cBAQ==\r\n",
       {"\r\n", "*\r\n"}},
      {SaslMechanism::kUserPass, "tim", "x", "", {"*\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(MechanismName(c.mechanism));
    EXPECT_EQ(AuthCommand(c.mechanism, c.user, c.secret), c.command);
    // The index is cast because SaslAnswer takes an int, and streaming step names the challenge
    // that failed.
    for (size_t step = 0; step < c.answers.size(); ++step) {
      EXPECT_EQ(SaslAnswer(c.mechanism, static_cast<int>(step), c.user, c.secret), c.answers[step]) << step;
    }
  }
}

// A challenge is "334" or "+" alone or followed by a space: "3345" and "+OK" are none.
// ChallengeText decodes the base64 after the code, gives "" for replies that are not challenges
// and for text that is not base64, and turns each decoded control byte into '?', ten bytes giving
// ten '?'.
TEST(SaslExchange, ChallengesAreRecognisedAndShownSafely) {
  struct Case {
    const char* reply;
    bool smtp, pop3;
    std::string text;
  } cases[] = {
      {"334 VXNlcm5hbWU6\r\n", true, false, "Username:"},
      {"334\r\n", true, false, ""},
      {"+ UGFzc3dvcmQ6\r\n", false, true, "Password:"},
      {"+\r\n", false, true, ""},
      {"+OK done\r\n", false, false, ""},
      {"3345 VXNlcm5hbWU6\r\n", false, false, ""},
      {"235 2.7.0 accepted\r\n", false, false, ""},
      {"334 AAECAwQFBgcICQ==\r\n", true, false, std::string(10, '?')},  // control bytes hidden
      {"334 not base64!\r\n", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(IsSmtpChallenge(c.reply), c.smtp);
    EXPECT_EQ(IsPop3Challenge(c.reply), c.pop3);
    EXPECT_EQ(ChallengeText(c.reply), c.text);
  }
}

// The command word is upper-cased and the line end dropped. Whatever follows AUTH's mechanism is
// masked, a first word that is no mechanism name is masked itself, and PASS shows "xxxx" even with
// nothing after it. Only the exact words AUTH and PASS count, so AUTHX and PASSWORD pass through
// unchanged.
TEST(SaslExchange, TraceFormHidesEverySecret) {
  struct Case {
    std::string line;
    const char* shown;
  } cases[] = {
      {AuthCommand(SaslMechanism::kPlain, "tim", "secret"), "AUTH PLAIN xxxx"},
      {AuthCommand(SaslMechanism::kXoauth2, "tim", "token"), "AUTH XOAUTH2 xxxx"},
      {"AUTH LOGIN\r\n", "AUTH LOGIN"},
      {"auth login dGlt\r\n", "AUTH LOGIN xxxx"},
      {"AUTH\r\n", "AUTH"},
      {"AUTH s3cr%t typed as a name\r\n", "AUTH xxxx"},
      {"PASS hunter2\r\n", "PASS xxxx"},
      {"pass\r\n", "PASS xxxx"},
      {"USER tim\r\n", "USER tim"},
      {"AUTHX PLAIN\r\n", "AUTHX PLAIN"},
      {"PASSWORD x\r\n", "PASSWORD x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TraceFormOfCommand(c.line), c.shown);
  }
}

}  // namespace
}  // namespace wrenmail
