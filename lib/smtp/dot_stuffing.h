// Message data as it leaves the library. SMTP data lines end in CR LF
// (RFC 5321, 2.3.8): a bare CR or a bare LF is where some servers end a line
// and others do not, which is how a "." line can end a message on one hop
// and smuggle the text after it past another as commands. And by the
// transparency rule (RFC 5321, 4.5.2) a "." that begins a line is sent twice,
// so that no line of the text can read as the "." that ends the data.
#pragma once

#include <cstddef>
#include <string>

namespace wrenmail {

// Message text fed piece by piece: every bare CR and every bare LF becomes
// CR LF (text already in CR LF passes unchanged), and a "." at the start of
// the text or after any line end is doubled. Pieces may split a CR LF
// anywhere: the state is kept from one piece to the next.
class DataLines {
 public:
  // Appends the wire form of the piece to out.
  void Feed(const char* piece, std::size_t length, std::string& out);

 private:
  bool m_atLineStart = true;
  bool m_afterCr = false;  // the CR LF for it is already out; an LF next is its own
};

}  // namespace wrenmail
