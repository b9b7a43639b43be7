// Build-time tool: writes the linker version script or the Windows .def file
// from the export table, so the two can never drift apart from it.
#include <cstdio>
#include <cstring>

#include "export_table.h"

namespace {

void WriteVersionScript(std::FILE* out) {
  std::fputs("WRENMAIL_1 {\n  global:\n", out);
#define EXPORT_NAME(ordinal, name) std::fputs("    " #name ";\n", out);
#define ALIAS_NAME(ordinal, name, target) std::fputs("    " #name ";\n", out);
#define EXTENSION_NAME(ordinal, name) std::fputs("    " #name ";\n", out);
  WRENMAIL_EXPORTS(EXPORT_NAME, ALIAS_NAME, EXTENSION_NAME)
#undef EXPORT_NAME
#undef ALIAS_NAME
#undef EXTENSION_NAME
  std::fputs("  local:\n    *;\n};\n", out);
}

void WriteDefFile(std::FILE* out) {
  std::fputs("LIBRARY wrenmail\nEXPORTS\n", out);
#define EXPORT_ROW(ordinal, name) std::fprintf(out, "    %s @%d\n", #name, ordinal);
#define ALIAS_ROW(ordinal, name, target) std::fprintf(out, "    %s=%s @%d\n", #name, #target, ordinal);
#define EXTENSION_ROW(ordinal, name) std::fprintf(out, "    %s @%d\n", #name, ordinal);
  WRENMAIL_EXPORTS(EXPORT_ROW, ALIAS_ROW, EXTENSION_ROW)
#undef EXPORT_ROW
#undef ALIAS_ROW
#undef EXTENSION_ROW
}

// The .def of an import library that binds every function by ordinal only,
// as the programs the ordinals were made for do; the DLL is never asked for
// a name.
void WriteOrdinalOnlyDefFile(std::FILE* out) {
  std::fputs("LIBRARY wrenmail.dll\nEXPORTS\n", out);
#define EXPORT_ROW(ordinal, name) std::fprintf(out, "    %s @%d NONAME\n", #name, ordinal);
#define ALIAS_ROW(ordinal, name, target) std::fprintf(out, "    %s @%d NONAME\n", #name, ordinal);
#define EXTENSION_ROW(ordinal, name) std::fprintf(out, "    %s @%d NONAME\n", #name, ordinal);
  WRENMAIL_EXPORTS(EXPORT_ROW, ALIAS_ROW, EXTENSION_ROW)
#undef EXPORT_ROW
#undef ALIAS_ROW
#undef EXTENSION_ROW
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "map") != 0 && std::strcmp(argv[1], "def") != 0 &&
                    std::strcmp(argv[1], "ordinal-def") != 0)) {
    std::fprintf(stderr, "usage: %s map|def|ordinal-def OUTPUT\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  if (std::strcmp(argv[1], "map") == 0) {
    WriteVersionScript(out);
  } else if (std::strcmp(argv[1], "def") == 0) {
    WriteDefFile(out);
  } else {
    WriteOrdinalOnlyDefFile(out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
