/*
 * Picks one of four shapes from whether attachments exist, the encoding and whether the body is
 * empty, then builds the MIME header lines and body text for that shape. ShapeOf drives both the
 * trace text and the layout. WithCrLfLineEnds turns CR, LF and CR LF line ends into CR LF.
 */
#include "smtp/message_shape.h"

namespace wrenmail {

MessageShape ShapeOf(const MessageParts& parts) {
  // The comparison is case-sensitive, so only the exact "7bit" leaves the transfer-encoding line
  // out.
  if (!parts.has_attachments) {
    // Only the exact default stays implicit; "7BIT" is some other caller text.
    return parts.encoding == "7bit" ? MessageShape::kPlain : MessageShape::kPlainDeclared;
  }
  return parts.body.empty() ? MessageShape::kMixedWithoutBody : MessageShape::kMixedWithBody;
}

const char* ShapeTrace(MessageShape shape) {
  switch (shape) {
    case MessageShape::kPlain:
    case MessageShape::kPlainDeclared:
      return "CSmtp::MailData. No attachments\n";
    case MessageShape::kMixedWithBody:
      return "CSmtp::MailData. With attachments and message body\n";
    case MessageShape::kMixedWithoutBody:
      return "CSmtp::MailData. With attachments and no message body\n";
  }
  // This is reached only by a value outside the four enumerators.
  return "";
}

std::string ComposeMessage(const MessageParts& parts) {
  const MessageShape shape = ShapeOf(parts);
  std::string text;
  text.reserve(parts.header_block.size() + parts.body.size() + 256);
  text += "MIME-Version: 1.0\r\n";
  switch (shape) {
    case MessageShape::kPlain:
    case MessageShape::kPlainDeclared:
      text.append("Content-Type: text/plain; charset=\"").append(parts.charset).append("\"\r\n");
      if (shape == MessageShape::kPlainDeclared) {
        text.append("Content-Transfer-Encoding: ").append(parts.encoding).append("\r\n");
      }
      // The lone CR LF between the header block and the body is the blank line that ends the
      // headers.
      text.append(parts.header_block).append("\r\n").append(parts.body);
      break;
    case MessageShape::kMixedWithBody:
      text.append("Content-Type: multipart/mixed; boundary=\"").append(parts.boundary).append("\"\r\n");
      text.append(parts.header_block);
      text.append("\r\n--").append(parts.boundary).append("\r\n");
      // The text part is declared as the single-part shape declares it:
      // without a charset a reader takes bytes above 127 for us-ascii.
      text.append("Content-Type: text/plain; charset=\"").append(parts.charset).append("\"\r\n");
      text.append("Content-Transfer-Encoding: ").append(parts.encoding).append("\r\n\r\n");
      text.append(parts.body).append("\r\n");
      break;
    case MessageShape::kMixedWithoutBody:
      text.append("Content-Type: multipart/mixed; boundary=\"").append(parts.boundary).append("\"\r\n");
      // No part follows the header block here, and no closing boundary is written.
      text.append(parts.header_block).append("\r\n");
      break;
  }
  return text;
}

// Each CR, and each LF not right after a CR, becomes CR LF. For example, "a\r\nb\nc\rd" gives
// "a\r\nb\r\nc\r\nd": the LF after a CR is dropped because the CR already wrote the pair.
std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  // This reserves one extra byte per 32 for added CRs, plus two bytes.
  out.reserve(text.size() + text.size() / 32 + 2);
  char previous = '\0';
  for (char c : text) {
    if (c == '\n') {
      if (previous != '\r') out += "\r\n";
    } else if (c == '\r') {
      out += "\r\n";
    } else {
      out += c;
    }
    previous = c;
  }
  return out;
}

}  // namespace wrenmail
