// The built library must export exactly the names of the export table, and
// the .def file must carry the fixed ordinals for a Windows build.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export_table.h"
#include "temp_dir.h"

namespace {

// Expands the export table with every kind of entry turned into an insert of its stringized name,
// so aliases and extensions count as exported names too.
std::set<std::string> TableNames() {
  std::set<std::string> names;
#define ADD_EXPORT(ordinal, name) names.insert(#name);
#define ADD_ALIAS(ordinal, name, target) names.insert(#name);
#define ADD_EXTENSION(ordinal, name) names.insert(#name);
  WRENMAIL_EXPORTS(ADD_EXPORT, ADD_ALIAS, ADD_EXTENSION)
#undef ADD_EXPORT
#undef ADD_ALIAS
#undef ADD_EXTENSION
  return names;
}

// Collects the numbered exports and aliases by ordinal and leaves extensions out. The emplace
// check fails the test if two entries share an ordinal.
std::map<int, std::string> TableOrdinals() {
  std::map<int, std::string> ordinals;
#define ADD_EXPORT(ordinal, name) EXPECT_TRUE(ordinals.emplace(ordinal, #name).second) << ordinal;
#define ADD_ALIAS(ordinal, name, target) ADD_EXPORT(ordinal, name)
#define ADD_EXTENSION(ordinal, name)
  WRENMAIL_EXPORTS(ADD_EXPORT, ADD_ALIAS, ADD_EXTENSION)
#undef ADD_EXPORT
#undef ADD_ALIAS
#undef ADD_EXTENSION
  return ordinals;
}

// The extensions, by ordinal.
std::map<int, std::string> ExtensionOrdinals() {
  std::map<int, std::string> ordinals;
#define ADD_EXPORT(ordinal, name)
#define ADD_ALIAS(ordinal, name, target)
#define ADD_EXTENSION(ordinal, name) EXPECT_TRUE(ordinals.emplace(ordinal, #name).second) << ordinal;
  WRENMAIL_EXPORTS(ADD_EXPORT, ADD_ALIAS, ADD_EXTENSION)
#undef ADD_EXPORT
#undef ADD_ALIAS
#undef ADD_EXTENSION
  return ordinals;
}

// name -> address of every defined dynamic symbol of the built library.
std::map<std::string, std::string> DynamicSymbols() {
  std::map<std::string, std::string> symbols;
  // Lists the defined dynamic symbols of the built library with nm. A failed popen gives an empty
  // map, which then fails the comparisons in the tests.
  const std::string command = std::string("nm -D --defined-only ") + WRENMAIL_SHARED_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (!(fields >> address >> type >> name)) continue;
    if (type == "A") continue;  // the version node itself
    const size_t at = name.find('@');
    // The version suffix after '@' is dropped. When there is no '@', find gives npos and substr
    // keeps the whole name.
    symbols[name.substr(0, at)] = address;
  }
  pclose(pipe);
  return symbols;
}

TEST(Exports, OrdinalsAreTheFixedOnes) {
  const std::map<int, std::string> ordinals = TableOrdinals();
  EXPECT_EQ(ordinals.size(), 81u);
  // These ordinals are gaps in the numbered range and must stay unassigned.
  for (int unused : {1, 38, 44, 50, 61, 97}) EXPECT_EQ(ordinals.count(unused), 0u) << unused;
  EXPECT_EQ(ordinals.at(2), "smtp_Abort");
  EXPECT_EQ(ordinals.at(11), "smtp_LastMsg");
  EXPECT_EQ(ordinals.at(37), "wrenmail_SetTempDir");
  EXPECT_EQ(ordinals.at(51), "pop3_DeleteMail");
  EXPECT_EQ(ordinals.at(66), "pop3_LastMsg");
  EXPECT_EQ(ordinals.at(96), "pop3_ReadAttachedRaw");
}

// A linker gives an export without an ordinal the first free one, which
// would be one the numbered table keeps unused.
TEST(Exports, ExtensionsHaveTheirOwnOrdinalsAboveTheNumberedRange) {
  const std::map<int, std::string> numbered = TableOrdinals();
  const std::map<int, std::string> extensions = ExtensionOrdinals();
  ASSERT_FALSE(extensions.empty());
  EXPECT_EQ(extensions.begin()->first, 100);
  EXPECT_EQ(extensions.at(100), "wrenmail_SetDisplay");
  for (const auto& [ordinal, name] : extensions) {
    // Every extension lies above the highest numbered ordinal. Its name must start with wrenmail_,
    // which rfind at position 0 tests as a prefix.
    EXPECT_GT(ordinal, numbered.rbegin()->first) << name;
    EXPECT_EQ(name.rfind("wrenmail_", 0), 0u) << name;
  }
}

TEST(Exports, SharedLibraryExportsExactlyTheTable) {
  const std::map<std::string, std::string> symbols = DynamicSymbols();
  std::set<std::string> exported;
  for (const auto& [name, address] : symbols) exported.insert(name);
  EXPECT_EQ(exported, TableNames());
  // Two names, one function.
  ASSERT_EQ(symbols.count("pop3_LastMsg"), 1u);
  // Equal addresses from nm show the alias is a second name for the same code.
  EXPECT_EQ(symbols.at("pop3_LastMsg"), symbols.at("smtp_LastMsg"));
}

TEST(Exports, EveryNameResolvesInTheLoadedLibrary) {
  // RTLD_NOW resolves every symbol at load, so an unresolved import makes dlopen fail here rather
  // than at a later call.
  void* library = dlopen(WRENMAIL_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : TableNames()) {
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  }
  dlclose(library);
}

TEST(Exports, DefFileCarriesOrdinalsAndTheAlias) {
  const std::string def = wrenmail::test::ReadWholeFile(WRENMAIL_DEF_FILE);
  std::istringstream in(def);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "LIBRARY wrenmail");
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "EXPORTS");
  std::map<int, std::string> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, ordinal;
    // Only rows whose second field starts with '@' are kept, keyed by the number after it. The
    // first field is taken as written, so the alias row keeps its name=target form.
    if (fields >> name >> ordinal && ordinal[0] == '@') rows[std::stoi(ordinal.substr(1))] = name;
  }
  std::map<int, std::string> expected = TableOrdinals();
  // The alias row is written as name=target, so the expected entry at 66 replaces the plain name.
  // Extensions then join with their own ordinals.
  expected[66] = "pop3_LastMsg=smtp_LastMsg";
  expected.merge(ExtensionOrdinals());
  EXPECT_EQ(rows, expected);
}

}  // namespace
