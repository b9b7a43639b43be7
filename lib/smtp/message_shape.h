// The text a composed message starts with: MIME header lines, the header
// block and the body text, in one of four shapes chosen by whether the
// message has attachments and a body. The attachment parts themselves follow
// from the attachment file.
#pragma once

#include <string>
#include <string_view>

namespace wrenmail {

enum class MessageShape {
  kPlain,             // text/plain, transfer encoding "7bit" left implicit
  kPlainDeclared,     // text/plain with a Content-Transfer-Encoding line
  kMixedWithBody,     // multipart/mixed, the body as its first part (with its charset)
  kMixedWithoutBody,  // multipart/mixed, the attachments only
};

struct MessageParts {
  std::string_view header_block;  // From .. Date, each line ending in CR LF
  std::string_view body;          // with CR LF line ends already
  std::string_view boundary;
  std::string_view charset;
  std::string_view encoding;
  bool has_attachments = false;
};

MessageShape ShapeOf(const MessageParts& parts);

// The trace line that names a shape.
const char* ShapeTrace(MessageShape shape);

// The composed text of the shape, before dot doubling.
std::string ComposeMessage(const MessageParts& parts);

// SMTP data lines end in CR LF (RFC 5321, 2.3.8): a bare CR or a bare LF is
// where some servers end a line and others do not, which is how a "." line
// can cut a message short on one hop and smuggle text past another. Every
// bare CR and every bare LF becomes CR LF; text already in CR LF comes back
// unchanged.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace wrenmail
