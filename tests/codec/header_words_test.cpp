/*
 * Checks header text in both directions: DecodeHeaderText reads RFC 2047 encoded words, ReadParam
 * reads RFC 2231 parameters, ConvertToUtf8 converts named charsets, EncodeWords writes encoded
 * words, and wrenmail_DecodeHeaderText copies a decoded header into a caller's C buffer. Two
 * tables of rows, kDecodeCases and kParamCases, are shared between tests. One test compares each
 * row with its expected value. Another test sends the same rows, hex-encoded, to a python3 script
 * and matches its answers by position, using Oracle to say whether each answer must agree or must
 * differ. The last tests give long hostile inputs that should come back unchanged.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "codec/charset_convert.h"
#include "codec/encoded_words.h"
#include "codec/mime_params.h"
#include "host_command.h"
#include "temp_dir.h"
#include "wrenmail.h"

namespace wrenmail {
namespace {

using test::TempDir;
using test::WriteWholeFile;

// Where this library reads differently from Python's decode_header, on
// purpose: the reason is the row's note, and only the expected value counts.
enum class Oracle { kSame, kDiffers };

// One decode row: the raw header text, the UTF-8 it must decode to, whether Python's reading must
// equal it, and a note that is printed beside a failure.
struct DecodeCase {
  const char* input;
  const char* expected;
  Oracle oracle;
  const char* note;
};

// Row order matters: the Python answers come back in this order and are matched by index. Rows
// whose words cannot be decoded expect the input back byte for byte.
const DecodeCase kDecodeCases[] = {
    // RFC 2047 section 8.
    {"=?ISO-8859-1?Q?a?=", "a", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a?= b", "a b", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=", "ab", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=", "ab", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a_b?=", "a b", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b", Oracle::kSame, ""},
    {"(=?ISO-8859-1?Q?a?=)", "(a)", Oracle::kSame, ""},
    {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>", Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>", "Keld J\u00f8rn Simonsen <keld@dkuug.dk>",
     Oracle::kSame, ""},
    {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", "Andr\u00e9 Pirard <PIRARD@vm1.ulg.ac.be>",
     Oracle::kSame, ""},
    {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
     "If you can read this you understand the example.", Oracle::kSame, ""},
    // What common mail programs write.
    {"=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=", "Gr\u00fc\u00dfe aus K\u00f6ln", Oracle::kSame, ""},
    {"Re: =?utf-8?q?Gr=C3=BC=C3=9Fe?= aus =?utf-8?q?K=C3=B6ln?=", "Re: Gr\u00fc\u00dfe aus K\u00f6ln",
     Oracle::kSame, ""},
    {"=?utf-8?q?Gr=C3=BC?==?utf-8?q?=C3=9Fe?=", "Gr\u00fc\u00dfe", Oracle::kSame, ""},
    {"=?utf-8?b?ww==?= =?utf-8?b?pA==?=", "\u00e4", Oracle::kSame, "a character split across two words"},
    {"=?utf-8?b?w6Q?=", "\u00e4", Oracle::kSame, "padding left out"},
    {"=?iso-8859-1?q?Zo=EB?= =?utf-8?q?=C3=85ng?=", "Zo\u00eb\u00c5ng", Oracle::kSame, ""},
    {"=?utf-8?q?Zo=C3=AB_=C3=85ng?= <zoe@example.org>", "Zo\u00eb \u00c5ng <zoe@example.org>", Oracle::kSame, ""},
    {"=?windows-1252?Q?Caf=E9_=80?=", "Caf\u00e9 \u20ac", Oracle::kSame, ""},
    {"=?koi8-r?B?8NLJ18XU?=", "\u041f\u0440\u0438\u0432\u0435\u0442", Oracle::kSame, ""},
    {"=?windows-1251?B?z/Do4uXy?=", "\u041f\u0440\u0438\u0432\u0435\u0442", Oracle::kSame, ""},
    {"=?iso-8859-2?B?o/NkvA==?=", "\u0141\u00f3d\u017a", Oracle::kSame, ""},
    {"=?windows-1250?B?o/Nknw==?=", "\u0141\u00f3d\u017a", Oracle::kSame, ""},
    {"=?iso-8859-7?B?xevr3OTh?=", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", Oracle::kSame, ""},
    {"=?iso-8859-15?B?pHVybw==?=", "\u20acuro", Oracle::kSame, ""},
    {"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "\u65e5\u672c\u8a9e", Oracle::kSame, ""},
    {"=?shift_jis?B?k/qWe4zq?=", "\u65e5\u672c\u8a9e", Oracle::kSame, ""},
    {"=?euc-jp?B?xvzL3Ljs?=", "\u65e5\u672c\u8a9e", Oracle::kSame, ""},
    {"=?gb2312?B?1tDOxA==?=", "\u4e2d\u6587", Oracle::kSame, ""},
    {"=?gbk?B?1tDOxA==?=", "\u4e2d\u6587", Oracle::kSame, ""},
    {"=?gb18030?B?1tDOxA==?=", "\u4e2d\u6587", Oracle::kSame, ""},
    {"=?big5?B?pKSk5Q==?=", "\u4e2d\u6587", Oracle::kSame, ""},
    {"=?euc-kr?B?x9Gxub7u?=", "\ud55c\uad6d\uc5b4", Oracle::kSame, ""},
    {"a =?utf-8?q?b?= c", "a b c", Oracle::kSame, ""},
    {"Hello world", "Hello world", Oracle::kSame, ""},
    {"Gr\u00fc\u00dfe as sent raw", "Gr\u00fc\u00dfe as sent raw", Oracle::kSame, ""},
    {"=?utf-8?q?unterminated", "=?utf-8?q?unterminated", Oracle::kSame, ""},
    {"=?utf-8?x?abc?=", "=?utf-8?x?abc?=", Oracle::kSame, ""},
    {"=??q?abc?=", "=??q?abc?=", Oracle::kDiffers, "an empty charset names none"},
    // Left as they stand where Python refuses the whole header.
    {"=?utf-8?b?@@@@?=", "=?utf-8?b?@@@@?=", Oracle::kDiffers, "not base64"},
    {"=?utf-8?b?QUJDR?=", "=?utf-8?b?QUJDR?=", Oracle::kDiffers, "base64 one character too long"},
    {"=?utf-8?q?=FF?= ok", "=?utf-8?q?=FF?= ok", Oracle::kDiffers, "not UTF-8"},
    {"=?us-ascii?q?=E9?=", "=?us-ascii?q?=E9?=", Oracle::kDiffers, "not ASCII"},
    {"=?x-klingon?q?abc?= =?utf-8?q?d?=", "=?x-klingon?q?abc?= d", Oracle::kDiffers, "unknown charset"},
    {"=?utf-8*de?q?Gr=C3=BC=C3=9Fe?=", "Gr\u00fc\u00dfe", Oracle::kDiffers, "RFC 2231 language suffix"},
    // An encoded word may not stand in a quoted string (RFC 2047 section 5).
    {"\"=?utf-8?q?Zo=C3=AB?=\" <zoe@example.org>", "\"=?utf-8?q?Zo=C3=AB?=\" <zoe@example.org>", Oracle::kDiffers,
     "inside a quoted string"},
    {"\"Zo\\\" =?utf-8?q?x?=\" =?utf-8?q?=C3=85?= <a@b>", "\"Zo\\\" =?utf-8?q?x?=\" \u00c5 <a@b>", Oracle::kDiffers,
     "quoted string with an escaped quote"},
    {"5\" disk =?utf-8?q?=C3=A4?=", "5\" disk \u00e4", Oracle::kSame, "a lone quote is only a character"},
    {"=?utf-8?q?a b?=", "=?utf-8?q?a b?=", Oracle::kDiffers, "white space inside a word"},
    {"Hello\r\n world", "Hello world", Oracle::kDiffers, "Python keeps a fold when there is no word"},
};

// One parameter row: the parameter list, the name to look up, the expected utf8 field of
// ReadParam's result, and the Python mark; unlike DecodeCase it has no note.
struct ParamCase {
  const char* params;
  const char* name;
  const char* expected;
  Oracle oracle;
};

// These rows go to Python after every decode row, so their answers start at index
// std::size(kDecodeCases). Continuation sections may come out of order, as in the "name*1*" row,
// and are joined by section number.
const ParamCase kParamCases[] = {
    {"filename*=UTF-8''%C3%9Cbersicht%202026.pdf", "filename", "\u00dcbersicht 2026.pdf", Oracle::kSame},
    {"name*0*=UTF-8''%E5%A0%B1; name*1*=%E5%91%8A.docx", "name", "\u5831\u544a.docx", Oracle::kSame},
    {"name*0=\"long \"; name*1=\"name.txt\"", "name", "long name.txt", Oracle::kSame},
    {"name*=iso-8859-1'de'Gr%FC%DFe.txt", "name", "Gr\u00fc\u00dfe.txt", Oracle::kSame},
    {"title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A", "title", "This is ***fun***", Oracle::kSame},
    {"title*0*=us-ascii'en'This%20is%20even%20more%20; title*1*=%2A%2A%2Afun%2A%2A%2A%20; "
     "title*2=\"isn't it!\"",
     "title", "This is even more ***fun*** isn't it!", Oracle::kSame},
    {"name*1*=b.txt; name*0*=UTF-8''a", "name", "ab.txt", Oracle::kSame},
    {"name=\"plain.txt\"", "name", "", Oracle::kDiffers},  // no RFC 2231 form: ReadParam's text, not utf8
    {"NAME*=utf-8''%C3%A4.txt", "name", "\u00e4.txt", Oracle::kSame},
    {"name*0*=koi8-r''%F0%D2%C9; name*1*=%D7%C5%D4.txt", "name", "\u041f\u0440\u0438\u0432\u0435\u0442.txt",
     Oracle::kSame},
    {"name*=x-unknown''a%C3%A4.txt", "name", "a\u00e4.txt", Oracle::kDiffers},
};

// Turns each byte into two lowercase hex digits, high half first, so "a" (0x61) becomes "61". This
// lets inputs that hold CR LF, quotes or non-ASCII bytes go to the script as one plain line each.
std::string Hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // The cast to unsigned char keeps bytes from 0x80 upward from giving a negative index.
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Reverses Hex. The i + 1 < size test drops a lone trailing digit, and std::stoi throws when a
// pair is not hexadecimal.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Python's answers, one per input line, in order.
std::vector<std::string> AskPython(const std::string& input) {
  // The request is written to a file because the command reads its standard input from that file.
  TempDir dir;
  const std::string path = dir.File("forms.txt");
  WriteWholeFile(path, input);
  // WRENMAIL_SOURCE_DIR is a string literal, so it joins the literals around it at compile time;
  // the input path is quoted with single quotes.
  const std::string command =
      "/usr/bin/python3 " WRENMAIL_SOURCE_DIR "/tests/codec/header_oracle.py < '" + test::HostPath(path) + "'";
  std::vector<std::string> answers;
  std::istringstream lines(test::RunOnHost(command).output);
  std::string answer;
  // Reads at most 1000 answers and strips any trailing CR or LF from each one before it is used.
  for (int n = 0; n < 1000 && std::getline(lines, answer); ++n) {
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    // "ERROR" becomes "<refused>", which equals no table value, so a kSame row then fails and a
    // kDiffers row passes; "-" stands for an empty answer, and anything else is hex.
    answers.push_back(answer == "ERROR" ? "<refused>" : answer == "-" ? "" : Unhex(answer));
  }
  return answers;
}

// A word that fails to decode is left as raw text, so the output may be invalid UTF-8 only when
// the input already was.
TEST(HeaderWords, DecodesTheTableAsExpected) {
  for (const DecodeCase& row : kDecodeCases) {
    const std::string decoded = DecodeHeaderText(row.input);
    EXPECT_EQ(decoded, row.expected) << row.input << " " << row.note;
    EXPECT_TRUE(IsValidUtf8(decoded) || !IsValidUtf8(row.input)) << row.input;
  }
}

// Each request line is "D <hex input>" for a decode row or "P <hex name> <hex params>" for a
// parameter row, in table order.
TEST(HeaderWords, AgreesWithPythonsEmailPackage) {
  std::string input;
  for (const DecodeCase& row : kDecodeCases) input += "D " + Hex(row.input) + "\n";
  for (const ParamCase& row : kParamCases) input += "P " + Hex(row.name) + " " + Hex(row.params) + "\n";
  const std::vector<std::string> python = AskPython(input);
  // Stops the test here if the script is missing or gave a different count, because the
  // index-based matching below would pair rows with the wrong answers.
  ASSERT_EQ(python.size(), std::size(kDecodeCases) + std::size(kParamCases)) << "python3 did not answer";
  std::size_t i = 0;
  for (const DecodeCase& row : kDecodeCases) {
    const std::string& answer = python[i++];
    // kSame rows must match Python exactly; kDiffers rows are checked in the else branch.
    if (row.oracle == Oracle::kSame) {
      EXPECT_EQ(DecodeHeaderText(row.input), answer) << row.input;
    } else {
      // A row marked as differing must really differ, or the mark is stale.
      EXPECT_NE(DecodeHeaderText(row.input), answer) << row.input << " " << row.note;
    }
  }
  // Parameter rows marked kDiffers are not compared, but each row still takes its answer so that i
  // stays in step.
  for (const ParamCase& row : kParamCases) {
    const std::string& answer = python[i++];
    if (row.oracle == Oracle::kSame) {
      EXPECT_EQ(ReadParam(row.params, row.name).utf8, answer) << row.params;
    }
  }
}

// First every table row through utf8, then the plain fields found, quoted, extended and text on
// non-RFC 2231 forms.
TEST(HeaderWords, ReadsRfc2231Parameters) {
  for (const ParamCase& row : kParamCases) {
    const ParamValue value = ReadParam(row.params, row.name);
    EXPECT_EQ(value.utf8, row.expected) << row.params;
  }
  // The charset parameter before name is passed over, and the backslash escapes inside the quoted
  // value are removed in text.
  const ParamValue plain = ReadParam("charset=\"x\"; name=\"a \\\"b\\\".txt\"; other=1", "name");
  EXPECT_TRUE(plain.found);
  EXPECT_TRUE(plain.quoted);
  EXPECT_FALSE(plain.extended);
  EXPECT_EQ(plain.text, "a \"b\".txt");
  const ParamValue token = ReadParam("name=report.pdf", "name");
  EXPECT_FALSE(token.quoted);
  EXPECT_EQ(token.text, "report.pdf");
  // A gap ends the continuation; section numbers with a leading zero are no sections.
  EXPECT_EQ(ReadParam("name*0=a; name*2=c", "name").utf8, "a");
  EXPECT_FALSE(ReadParam("name*01=a", "name").extended);
}

// Every listed name must be known and must turn "Plain text", which has only letters and a space,
// back into itself.
TEST(HeaderWords, KnowsTheCharsetsMailUses) {
  const char* const names[] = {
      "UTF-8",       "US-ASCII",     "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
      "ISO-8859-5",  "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-9",   "ISO-8859-10",
      "ISO-8859-11", "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",  "Windows-1250",
      "Windows-1251", "Windows-1252", "Windows-1253", "Windows-1254", "Windows-1255", "Windows-1256",
      "Windows-1257", "Windows-1258", "KOI8-R",      "ISO-2022-JP",  "GB2312",       "GBK",
      "GB18030",     "Big5",         "Shift_JIS",    "EUC-JP",       "EUC-KR",       "ks_c_5601-1987",
  };
  for (const char* name : names) {
    std::string out;
    EXPECT_TRUE(KnownCharset(name)) << name;
    EXPECT_TRUE(ConvertToUtf8(name, "Plain text", &out)) << name;
    EXPECT_EQ(out, "Plain text") << name;
  }
  std::string out;
  // Refusals: an unknown charset, a name with a suffix after the charset, and input that ends in
  // the middle of a character.
  EXPECT_FALSE(ConvertToUtf8("x-klingon", "abc", &out));
  EXPECT_FALSE(ConvertToUtf8("UTF-8//IGNORE", "abc", &out));
  EXPECT_FALSE(ConvertToUtf8("utf-8", "\xC3", &out));
  EXPECT_FALSE(ConvertToUtf8("shift_jis", "\x93", &out));  // a character cut short
  // out was declared empty just above, and none of the four failed conversions may leave anything
  // in it.
  EXPECT_TRUE(out.empty());
}

// What the composer writes reads back as what was given, in every shape:
// long and short, Q and B, UTF-8 and a charset of the caller's.
TEST(HeaderWords, EncodedWordsReadBackAndKeepTheirLimits) {
  // text is in charset; utf8 is what decoding the composed words must give back.
  struct Case {
    std::string text;
    std::string charset;
    std::string utf8;
  };
  // Mixes one- to four-byte UTF-8 characters, the last being the emoji, so any split inside a
  // character would show in the per-word check below.
  const std::string long_text =
      "\u00dcbersicht \u5831\u544a \u00fcber die Gr\u00fc\u00dfe aus K\u00f6ln und M\u00fcnchen, "
      "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3082\u5c11\u3057 \U0001F600 end";
  const Case cases[] = {
      {"Gr\u00fc\u00dfe aus K\u00f6ln", "UTF-8", "Gr\u00fc\u00dfe aus K\u00f6ln"},
      {"\u5831\u544a.docx", "UTF-8", "\u5831\u544a.docx"},
      {long_text, "UTF-8", long_text},
      {"Gr\xFC\xDF" "e aus K\xF6ln, a long Latin-1 subject that needs more than one word to hold", "ISO-8859-1",
       "Gr\u00fc\u00dfe aus K\u00f6ln, a long Latin-1 subject that needs more than one word to hold"},
      {"\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea"
       "\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea",
       "Shift_JIS", "\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e"
                    "\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e"},
  };
  for (const Case& row : cases) {
    // used is the number of columns already taken on the first line, for example by the field
    // name.
    for (std::size_t used : {9u, 40u, 70u}) {
      const std::string words = EncodeWords(row.text, row.charset, used);
      // A word that does not fit after the field name starts the next line;
      // readers drop the white space that leaves before the value.
      const std::size_t first = words.find("=?");
      EXPECT_EQ(DecodeHeaderText(words.substr(first)), row.utf8) << words;
      // The composer may begin with a line break only when the field name leaves little room; of
      // the three widths, only 70 allows that.
      EXPECT_TRUE(first == 0 || used > 60) << words;
      // Each CR LF ends a segment, and the segment plus the columns before it must fit in 78. The
      // first line starts at used, so with used 70 its words may take at most 8 columns; later
      // lines start at 0.
      std::size_t line = used;
      std::size_t start = 0;
      for (std::size_t at = 0; at <= words.size(); ++at) {
        if (at == words.size() || words.compare(at, 2, "\r\n") == 0) {
          EXPECT_LE(line + (at - start), 78u) << words;
          // start skips the two bytes of CR LF. At the end of the text the value it gets is never
          // read.
          start = at + 2;
          line = 0;
        }
      }
      // Every word on its own decodes: no word ends inside a character.
      for (std::size_t at = words.find("=?"); at != std::string::npos; at = words.find("=?", at + 2)) {
        // Skips the charset's '?' and then the encoding's '?' before it looks for "?=", so the '?'
        // after Q or B is not taken as the end. For "=?UTF-8?Q?abc?=" at 0, the '?'s are at 7 and
        // 9, "?=" is found at 13, and the word is 15 bytes long.
        const std::size_t end = words.find("?=", words.find('?', words.find('?', at + 2) + 1) + 1);
        ASSERT_NE(end, std::string::npos);
        // 75 characters is RFC 2047's limit for one encoded word.
        EXPECT_LE(end + 2 - at, 75u);
        const std::string word = words.substr(at, end + 2 - at);
        // A word that failed to decode stays as it stood, so a "=?" in the result means that this
        // word alone could not be read.
        EXPECT_EQ(DecodeHeaderText(word).find("=?"), std::string::npos) << word;
        // The loop then searches from end + 2, after this word's "?=".
        at = end;
      }
    }
  }
  // Q where it is shorter, B where that is.
  EXPECT_EQ(EncodeWords("\u00dcbersicht 2026.pdf", "UTF-8", 9), "=?UTF-8?Q?=C3=9Cbersicht_2026=2Epdf?=");
  EXPECT_EQ(EncodeWords("\u5831\u544a", "UTF-8", 9), "=?UTF-8?B?5aCx5ZGK?=");
}

// The return value is 0 when the whole text fits and -1 for a zero size or a null buffer; the
// truncated case returns 5, as the test expects.
TEST(HeaderWords, ExportCopiesOutWithoutCuttingACharacter) {
  char buffer[64];
  EXPECT_EQ(wrenmail_DecodeHeaderText("=?utf-8?q?Gr=C3=BC=C3=9Fe?=", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "Gr\u00fc\u00dfe");
  // "Gr" and half of the u-umlaut would fit in four bytes: the half stays out.
  EXPECT_EQ(wrenmail_DecodeHeaderText("=?utf-8?q?Gr=C3=BC=C3=9Fe?=", buffer, 4), 5);
  EXPECT_STREQ(buffer, "Gr");
  // A null header is read as empty text: the result is 0 and the buffer holds an empty string.
  EXPECT_EQ(wrenmail_DecodeHeaderText(nullptr, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(wrenmail_DecodeHeaderText("x", buffer, 0), -1);
  EXPECT_EQ(wrenmail_DecodeHeaderText("x", nullptr, 8), -1);
}

// A NUL in a decoded text would end the caller's C string early and hide
// what follows it; it shows as U+FFFD instead, and counts as that when the
// buffer is too small.
TEST(HeaderWords, ExportShowsANulAsAReplacementCharacter) {
  // size is the buffer size passed to the export, result is its expected return, and copied is the
  // expected C string.
  struct Case {
    const char* text;
    int size;
    int result;
    const char* copied;
  };
  // U+FFFD takes three bytes. With a size of 5, "a", one replacement and the NUL just fit. With a
  // size of 3, only "a" and the NUL fit.
  const Case cases[] = {
      {"=?utf-8?q?Invoice=00_(virus_found)?= paid", 64, 0, "Invoice\ufffd (virus found) paid"},
      {"=?utf-8?b?AGEA?=", 64, 0, "\ufffda\ufffd"},
      {"=?utf-8?q?a=00=00b?=", 5, 4, "a\ufffd"},  // the second one does not fit whole
      {"=?utf-8?q?a=00b?=", 3, 4, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The real buffer is always 64 bytes, so a smaller size passed in is the only limit the export
    // may use.
    char buffer[64];
    EXPECT_EQ(wrenmail_DecodeHeaderText(c.text, buffer, c.size), c.result);
    EXPECT_STREQ(buffer, c.copied);
  }
}

// The texts are 120000, 50000 and 60000 bytes long, and each must come back unchanged; a decoder
// that rescans from every start would show only as a long run time.
TEST(HeaderWords, HostileTextCostsNoMoreThanItsLength) {
  // Many "=?" that never close, and many words that never end: one pass.
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "=?a?q?";
  EXPECT_EQ(DecodeHeaderText(text), text);
  std::string quotes(50000, '"');
  EXPECT_EQ(DecodeHeaderText(quotes), quotes);
  std::string escapes;
  for (int i = 0; i < 30000; ++i) escapes += "\"\\";
  EXPECT_EQ(DecodeHeaderText(escapes), escapes);
}

// Word starts that fail only after their payload was looked at, each
// repeated into a header of a quarter of a megabyte. A decoder that goes
// over the payload again at every start takes seconds to minutes here; a
// linear one takes milliseconds. The only check is that it finishes, with
// the text kept as it stood.
TEST(HeaderWords, FailedWordStartsAreLookedAtOnce) {
  // note is shown in a failure's trace; start is repeated until the text reaches 250000 bytes, and
  // payload follows it once.
  struct Shape {
    const char* note;
    std::string start;    // repeated
    std::string payload;  // once, after the starts
  };
  const Shape shapes[] = {
      {"empty charset after a language suffix", "=?*?q?A", "?="},
      {"padding run behind many B starts", "=?a?b?A", std::string(60000, '=') + "?="},
      {"words of a charset nobody knows", "=?x-unknown-set?q?a?= ", ""},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.note);
    std::string text;
    while (text.size() < 250000) text += shape.start;
    // The payload decides how each start finally fails, so every start has to look past all the
    // repeats before it.
    text += shape.payload;
    EXPECT_EQ(DecodeHeaderText(text), text);
  }
}

}  // namespace
}  // namespace wrenmail
