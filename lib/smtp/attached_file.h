// One attachment of the mail being built: where its file is and the part
// header lines it is sent with. The list of them belongs to the session.
#pragma once

#include <string>

namespace wrenmail {

struct AttachedFile {
  std::string name;            // file name without directories
  std::string path;            // the caller's path, trimmed
  std::string typeLine;        // content-type line, CR LF included
  std::string encodingLines;   // transfer encoding (and disposition) lines
  int encode = 0;              // 1: base64, 0: copied unchanged
};

}  // namespace wrenmail
