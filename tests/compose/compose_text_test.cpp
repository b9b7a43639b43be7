// The pure pieces of composition: the zone and Date texts, the boundary,
// names and part header lines, line ends and dot doubling.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compose_test_support.h"
#include "smtp/date_line.h"
#include "smtp/message_shape.h"
#include "smtp/multipart_boundary.h"
#include "smtp/part_header.h"
#include "smtp/wire_text.h"

namespace wrenmail::test {
namespace {

// Seconds stay zero, and the weekday and day of the year come from a copy passed through
// UtcSeconds, so the day fields agree with the date given.
std::tm Breakdown(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // The day of the year as mktime would fill it in.
  std::tm copy = t;
  copy.tm_isdst = 0;
  UtcSeconds(&copy);
  t.tm_yday = copy.tm_yday;
  t.tm_wday = copy.tm_wday;
  return t;
}

// The same instant as UTC and as local clock fields, with the offset text ZoneText should derive
// from the two.
struct ZoneCase {
  const char* name;
  std::tm utc;
  std::tm local;
  const char* zone;
};

TEST(ZoneText, OffsetsAcrossDayAndYearTurns) {
  // The offset comes from the whole date, not the clock fields alone: in LocalAlreadyTomorrow,
  // 23:30 on the 4th against 01:00 on the 5th is 90 minutes east, "+0130". In LeapYearEnd, 22:00
  // on 31 Dec 2004 against 12:00 on 1 Jan 2005 is 14 hours, "+1400".
  const ZoneCase cases[] = {
      {"SameDayEast", Breakdown(2001, 1, 5, 8, 5), Breakdown(2001, 1, 5, 9, 5), "+0100"},
      {"UtcItself", Breakdown(2001, 6, 1, 12, 0), Breakdown(2001, 6, 1, 12, 0), "+0000"},
      {"SameDayWestWithHalfHour", Breakdown(2001, 1, 5, 12, 0), Breakdown(2001, 1, 5, 8, 30), "-0330"},
      {"LocalAlreadyTomorrow", Breakdown(2001, 3, 4, 23, 30), Breakdown(2001, 3, 5, 1, 0), "+0130"},
      {"LocalStillYesterday", Breakdown(2001, 3, 5, 0, 15), Breakdown(2001, 3, 4, 20, 45), "-0330"},
      {"LocalAlreadyNextYear", Breakdown(2001, 12, 31, 23, 30), Breakdown(2002, 1, 1, 0, 30), "+0100"},
      {"LocalStillLastYear", Breakdown(2002, 1, 1, 0, 15), Breakdown(2001, 12, 31, 20, 45), "-0330"},
      {"LeapYearEnd", Breakdown(2004, 12, 31, 22, 0), Breakdown(2005, 1, 1, 12, 0), "+1400"},
      {"FarWest", Breakdown(2005, 1, 1, 11, 0), Breakdown(2004, 12, 31, 23, 0), "-1200"},
      {"QuarterHourEast", Breakdown(2001, 7, 1, 18, 30), Breakdown(2001, 7, 2, 0, 15), "+0545"},
  };
  for (const ZoneCase& c : cases) {
    EXPECT_EQ(ZoneText(c.utc, c.local), c.zone) << c.name;
  }
}

// The whole road from the system's zone rules: the zone of the local time
// at an instant near the turn of a year, on both sides of UTC.
TEST(ZoneText, FromTheSystemZoneAtTheTurnOfTheYear) {
  struct Case {
    const char* tz;
    std::time_t when;
    const char* zone;
  };
  // 2002-01-01 00:00 UTC is 1009843200; 30 minutes earlier gives this value, and 45 minutes later
  // gives the 00:15 instant.
  const std::time_t new_year_eve_2330 = 1009841400;  // 2001-12-31 23:30 UTC
  const std::time_t new_year_0015 = new_year_eve_2330 + 45 * 60;
  // POSIX zone strings count hours west, so "<-0330>3:30" at 00:15 UTC on 1 Jan 2002 is 20:45 on
  // 31 Dec 2001 locally. The local day and year are then behind UTC.
  const Case cases[] = {
      {"CET-1", new_year_eve_2330, "+0100"},
      {"<+0530>-5:30", new_year_eve_2330, "+0530"},
      {"<-0330>3:30", new_year_0015, "-0330"},
      {"UTC0", new_year_0015, "+0000"},
      {"<-10>10", new_year_0015, "-1000"},
  };
  for (const Case& c : cases) {
    // Restores TZ at the end of each pass, so no case's zone carries into the next case or a later
    // test.
    ScopedZone zone(c.tz);
    EXPECT_EQ(ZoneText(UtcBreakdown(c.when), LocalBreakdown(c.when)), c.zone) << c.tz;
  }
}

TEST(DateValue, EnglishNamesAndPaddedFields) {
  // The value ends in a space where the zone text follows, as kDateLine shows. Breakdown leaves
  // the seconds zero, hence ":00".
  EXPECT_EQ(DateValue(Breakdown(2001, 1, 5, 9, 5)), "Fri, 05 Jan 2001 09:05:00 ");
  std::tm t = Breakdown(2024, 12, 31, 23, 59);
  t.tm_sec = 7;
  EXPECT_EQ(DateValue(t), "Tue, 31 Dec 2024 23:59:07 ");
}

TEST(Boundary, PrefixThenFiveRandomBitsACharacter) {
  const unsigned char bytes[] = {0x00, 0x09, 0x0a, 0x1f, 0x20, 0xff};
  EXPECT_EQ(BoundaryFromBytes(bytes, sizeof bytes), "___boundary__qx_09av0v");
  int error = 0;
  const std::string first = NewBoundary(&error);
  const std::string second = NewBoundary(&error);
  // The random part has a fixed length after the prefix, so the boundary's size never varies.
  ASSERT_EQ(first.size(), kBoundaryPrefix.size() + kBoundaryRandomChars);
  EXPECT_EQ(first.rfind(kBoundaryPrefix, 0), 0u);
  // a to v and 0 to 9 make 32 symbols, five bits each. Underscore is accepted too.
  EXPECT_EQ(first.find_first_not_of("_abcdefghijklmnopqrstuv0123456789", kBoundaryPrefix.size()), std::string::npos)
      << first;
  // Two calls in a row must differ; the error value is not checked here.
  EXPECT_NE(first, second);
  // The multipart line stays within 78 characters.
  EXPECT_LE(std::string("Content-Type: multipart/mixed; boundary=\"\"").size() + first.size(), 78u);
}

// The watch sees the boundary wherever the pieces of the text cut it, and
// nothing in text that only comes close.
TEST(Boundary, WatchFindsItAcrossEveryCut) {
  const std::string boundary = "___boundary__qx_0123__";
  const std::string holding = "line\r\n--" + boundary + "\r\nmore";
  // Each near miss is one character off the boundary: one trailing underscore short, the 3
  // dropped, or the first underscore missing.
  const std::string near_misses = "--___boundary__qx_0123_\r\n___boundary__qx_012__\r\n" + boundary.substr(1);
  for (std::size_t cut = 0; cut <= holding.size(); ++cut) {
    // Two cuts make three pieces, any of them empty. The second cut steps by 3 to keep the number
    // of runs down.
    for (std::size_t cut2 = cut; cut2 <= holding.size(); cut2 += 3) {
      BoundaryWatch watch(boundary);
      watch.Feed(std::string_view(holding).substr(0, cut));
      watch.Feed(std::string_view(holding).substr(cut, cut2 - cut));
      watch.Feed(std::string_view(holding).substr(cut2));
      ASSERT_TRUE(watch.Seen()) << "cuts " << cut << ", " << cut2;
    }
  }
  for (std::size_t cut = 0; cut <= near_misses.size(); ++cut) {
    BoundaryWatch watch(boundary);
    watch.Feed(std::string_view(near_misses).substr(0, cut));
    watch.Feed(std::string_view(near_misses).substr(cut));
    ASSERT_FALSE(watch.Seen()) << "cut " << cut;
  }
  // One character at a time keeps only the tail, and still finds it.
  BoundaryWatch bytewise(boundary);
  for (char c : holding) bytewise.Feed(std::string_view(&c, 1));
  EXPECT_TRUE(bytewise.Seen());
}

TEST(NameFromPath, DropsDirectories) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\mail\\report.doc", "report.doc"},
      {"C:report.doc", "report.doc"},
      {"/home/ann/report.doc", "report.doc"},
      {"report.doc", "report.doc"},
      {"\\report.doc", "\\report.doc"},  // a first backslash is kept
      {":report.doc", ":report.doc"},    // as is a first colon
      {"dir/sub\\name.txt", "name.txt"},
  };
  // Only a separator after the first character splits: the name is what follows the last slash,
  // backslash or colon. The separators may be mixed.
  for (const auto& [path, name] : cases) EXPECT_EQ(NameFromPath(path), name) << path;
}

TEST(QuotedStringBody, EscapesQuoteAndBackslash) {
  // Only quote and backslash get a backslash before them; all else passes as it is.
  EXPECT_EQ(QuotedStringBody("plain.txt"), "plain.txt");
  EXPECT_EQ(QuotedStringBody("a\"b\\c"), "a\\\"b\\\\c");
}

TEST(AttachTypeFor, TypeCodeTable) {
  struct Case {
    int code;
    const char* subtype;
    const char* type;
    const char* chosen;
  };
  // Codes 0 to 5 map to a type with a default subtype when the subtype is empty or null; a given
  // subtype replaces it, as png does. Other codes give x-unknown with the subtype as passed, even
  // empty.
  const Case cases[] = {
      {0, "", "text", "plain"},          {1, nullptr, "application", "octet-stream"},
      {2, "", "audio", "basic"},         {3, "", "image", "gif"},
      {4, "", "message", "rfc822"},      {5, "", "video", "mpeg"},
      {3, "png", "image", "png"},        {6, "foo", "x-unknown", "foo"},
      {-1, "bar", "x-unknown", "bar"},   {6, "", "x-unknown", ""},
  };
  for (const Case& c : cases) {
    const AttachType t = AttachTypeFor(c.code, c.subtype);
    EXPECT_STREQ(t.type, c.type) << c.code;
    EXPECT_EQ(t.subtype, c.chosen) << c.code;
  }
}

TEST(PartHeaderFor, LinesByType) {
  const std::string b64 = "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"f.x\"\r\n";
  struct Case {
    const char* type;
    const char* subtype;
    int encode;
    std::string type_line;
    std::string encoding_lines;
    int chosen;
  };
  // The type keeps its case after a lowercase "content-type:". Text types add the charset.
  // message/rfc822 has no name and stays 7bit even when encoding is asked. An empty x-unknown
  // subtype becomes octet-stream. Only base64 parts carry the Content-Disposition line.
  const Case cases[] = {
      {"image", "gif", 0, "content-type: image/gif; name=\"f.x\"\r\n", b64, 1},
      {"Application", "PDF", 1, "content-type: Application/PDF; name=\"f.x\"\r\n", b64, 1},
      {"message", "rfc822", 1, "content-type: message/rfc822\r\n", "Content-Transfer-Encoding: 7bit\r\n", 0},
      {"text", "plain", 0, "content-type: text/plain; charset=\"us-ascii\"; name=\"f.x\"\r\n",
       "Content-Transfer-Encoding: 7bit\r\n", 0},
      {"TEXT", "html", 1, "content-type: TEXT/html; charset=\"us-ascii\"; name=\"f.x\"\r\n", b64, 1},
      // Any flag but 0 encodes, so the lines must say base64.
      {"text", "plain", 2, "content-type: text/plain; charset=\"us-ascii\"; name=\"f.x\"\r\n", b64, 1},
      {"x-unknown", "foo", 0, "content-type: x-unknown/foo; name=\"f.x\"\r\n",
       "Content-Transfer-Encoding: 7bit\r\n", 0},
      {"x-unknown", "foo", 1, "content-type: x-unknown/foo; name=\"f.x\"\r\n", b64, 1},
      {"x-unknown", "", 1, "content-type: x-unknown/octet-stream; name=\"f.x\"\r\n", b64, 1},
  };
  for (const Case& c : cases) {
    const PartHeader h = PartHeaderFor(c.type, c.subtype, "f.x", "us-ascii", "7bit", c.encode);
    EXPECT_EQ(h.typeLine, c.type_line) << c.type << "/" << c.subtype;
    EXPECT_EQ(h.encodingLines, c.encoding_lines) << c.type << "/" << c.subtype;
    EXPECT_EQ(h.encode, c.chosen) << c.type << "/" << c.subtype;
  }
  // A quote in the file name is escaped in both the name and the filename parameters.
  const PartHeader quoted = PartHeaderFor("image", "gif", "a\"b.gif", "us-ascii", "7bit", 1);
  EXPECT_EQ(quoted.typeLine, "content-type: image/gif; name=\"a\\\"b.gif\"\r\n");
  EXPECT_NE(quoted.encodingLines.find("filename=\"a\\\"b.gif\""), std::string::npos);
}

TEST(WithCrLfLineEnds, OnlyBareLineEndsChange) {
  // A bare LF and a bare CR each become CR LF, while an existing CR LF is kept. In "x\r.\r\nMAIL
  // FROM" the lone CR ends a line, so the dot now starts one for the dot doubling that follows.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\n\nb", "a\r\n\r\nb"},
      {"cr\ralone", "cr\r\nalone"},
      {"a\r\r\n", "a\r\n\r\n"},
      {"x\r.\r\nMAIL FROM:<s@x>", "x\r\n.\r\nMAIL FROM:<s@x>"},
      {"\r", "\r\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WithCrLfLineEnds(in), out) << in;
}

// Goes through a real temporary file, since WriteDotDoubled writes to a FILE; the file is rewound
// before reading back and removed by fclose.
std::string DotDoubledThroughAFile(const std::string& text) {
  std::FILE* file = std::tmpfile();
  EXPECT_TRUE(WriteDotDoubled(file, text));
  std::rewind(file);
  std::string out;
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, got);
  std::fclose(file);
  return out;
}

TEST(WriteDotDoubled, DoublesEveryDotAfterCrLf) {
  // Only a dot right after CR LF is doubled; a dot after a bare LF or inside a line is left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"x\r\n.y", "x\r\n..y"},
      {"x\r\n.\r\n.\r\n", "x\r\n..\r\n..\r\n"},
      {"x\r\n..", "x\r\n..."},
      {"a.b\r\nc.", "a.b\r\nc."},
      {"x\n.y", "x\n.y"},  // the body reaches here with CR LF line ends only
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DotDoubledThroughAFile(in), out) << in;
}

TEST(CopiedLines, AnySplitGivesTheSameWire) {
  // CopiedLines both ends lines with CR LF and doubles dots, and the start of content counts as a
  // line start. So ".first" becomes "..first", ".\n" becomes "..\r\n", and the closing ".\r.\r\r"
  // becomes "..\r\n..\r\n\r\n".
  const std::string content = ".first\r\nsecond\n.third\r\n\r\n.\n..\rx\r\n.\r.\r\r";
  const std::string wire = "..first\r\nsecond\r\n..third\r\n\r\n..\r\n...\r\nx\r\n..\r\n..\r\n\r\n";
  for (size_t cut = 0; cut <= content.size(); ++cut) {
    // Every pair of cuts is tried, including cuts between CR and LF and right before a dot, so
    // state kept between Feed calls must give the same bytes as one whole feed.
    for (size_t cut2 = cut; cut2 <= content.size(); ++cut2) {
      CopiedLines lines;
      std::string out;
      lines.Feed(content.data(), cut, out);
      lines.Feed(content.data() + cut, cut2 - cut, out);
      lines.Feed(content.data() + cut2, content.size() - cut2, out);
      ASSERT_EQ(out, wire) << "cuts " << cut << ", " << cut2;
    }
  }
}

TEST(ComposeMessage, ShapesByAttachmentsBodyAndEncoding) {
  MessageParts parts;
  parts.header_block = "H: v\r\n";
  parts.body = "T";
  parts.boundary = "B";
  parts.charset = "utf-8";
  parts.encoding = "7bit";
  // The MIME lines come before the caller's header block. An encoding line appears only when the
  // encoding is not exactly "7bit".
  EXPECT_EQ(ComposeMessage(parts),
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nH: v\r\n\r\nT");
  // The comparison is case-sensitive: "7BIT" gets its own Content-Transfer-Encoding line.
  parts.encoding = "7BIT";
  EXPECT_EQ(ComposeMessage(parts),
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: 7BIT\r\nH: v\r\n\r\nT");
  // With attachments, the text becomes the first part after "--B" and is followed by CR LF. The
  // part keeps its encoding line.
  parts.has_attachments = true;
  EXPECT_EQ(ComposeMessage(parts),
            "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\nH: v\r\n"
            "\r\n--B\r\nContent-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 7BIT\r\n\r\nT\r\n");
  // An empty body drops the text part entirely, leaving only the headers and a blank line.
  parts.body = "";
  EXPECT_EQ(ComposeMessage(parts), "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\nH: v\r\n\r\n");
}

}  // namespace
}  // namespace wrenmail::test
