#include "reader/part_names.h"

#include <string_view>

#include "codec/charset_convert.h"
#include "codec/encoded_words.h"
#include "codec/mime_params.h"
#include "frame/trace.h"
#include "reader/header_text.h"

namespace wrenmail {
namespace {

struct NameFields {
  ParamValue filename;  // Content-Disposition
  ParamValue name;      // Content-Type
};

// The parameter text (from the first ";") of field in a raw header, folds
// joined; empty when the field is missing.
std::string FieldParams(std::string_view header, std::string_view field) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find('\n', at);
    // A field runs on over every following line that starts with white space.
    while (end != std::string_view::npos && end + 1 < header.size() &&
           (header[end + 1] == ' ' || header[end + 1] == '\t')) {
      end = header.find('\n', end + 1);
    }
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), field)) {
      const std::size_t semicolon = line.find(';', colon);
      return semicolon == std::string_view::npos ? std::string() : std::string(line.substr(semicolon + 1));
    }
    at = end + 1;
  }
  return {};
}

// The part's header is read from the file and dropped again, as the entity
// getters do, so parts keep no header text in memory.
NameFields ReadNameFields(CMailReader& reader, CEntityHeader& part) {
  const std::string header = reader.LoadEntityHeaders(&part);
  part.m_rawHeader.clear();
  NameFields fields;
  fields.filename = ReadParam(FieldParams(header, "content-disposition"), "filename");
  fields.name = ReadParam(FieldParams(header, "content-type"), "name");
  return fields;
}

}  // namespace

std::string PartFileNameUtf8(CMailReader& reader, CEntityHeader& part) {
  const NameFields fields = ReadNameFields(reader, part);
  if (fields.filename.extended && !fields.filename.utf8.empty()) return fields.filename.utf8;
  if (fields.name.extended && !fields.name.utf8.empty()) return fields.name.utf8;
  if (fields.filename.found && !fields.filename.text.empty()) return DecodeHeaderText(fields.filename.text);
  if (fields.name.found) return DecodeHeaderText(fields.name.text);
  return {};
}

std::string BaseFileName(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\:");
  const std::string_view base = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (base == "." || base == "..") return {};
  return std::string(base);
}

std::string AttachedNameUtf8(CMailReader& reader, CEntityHeader& part) {
  return BaseFileName(PartFileNameUtf8(reader, part));
}

int CopyAttachedNameUtf8(CMailReader& reader, int n, char* buffer, int size) {
  WriteTrace("wrenmail_GetAttachedNameUtf8 (%d)\n", n);
  EmptyCallerBuffer(buffer, size);
  CEntityHeader* part = reader.MessageFile() != nullptr ? reader.GetPart(n) : nullptr;
  if (part == nullptr) return -1;
  return CopyOutUtf8(AttachedNameUtf8(reader, *part), buffer, size);
}

}  // namespace wrenmail
