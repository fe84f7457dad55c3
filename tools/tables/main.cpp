// korvane-tables: builds the two published category-table files from categories.tsv,
// verifies built files with the client's own lookup, and writes large synthetic trees.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "korvane/version.h"
#include "platform/codec/iconv_codec.h"
#include "tools/lib/category_tables_builder.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/data_dir.h"
#include "tools/lib/goods_catalog.h"
#include "tools/lib/synthetic_tree.h"
#include "tools/lib/tsv.h"

namespace {

using namespace korvane;
using namespace korvane::tools;

const char kShortUsage[] =
    "Usage: korvane-tables build|verify|synth [options]\n"
    "Try 'korvane-tables --help' for more information.\n";

const char kUsage[] =
    "Usage: korvane-tables build  [--data DIR | --categories FILE] [--out DIR] [--code-page NAME]\n"
    "  or:  korvane-tables verify [--data DIR | --categories FILE] [--goods FILE] [--tables DIR]\n"
    "                             [--code-page NAME]\n"
    "  or:  korvane-tables synth  [--leaves N] [--seed N] [--unpublished-every N] [--out FILE]\n"
    "Builds and verifies the two published category-table files of a Korvane service.\n"
    "\n"
    "Commands:\n"
    "  build\n"
    "      Writes vexlo_f1.txt (parent table) and vexlo_f2.txt (leaf table) into --out\n"
    "      (default: the current directory). Refuses, naming the row, a name that cannot be\n"
    "      scrambled safely.\n"
    "  verify\n"
    "      Decodes the table files in --tables (default: builds them in memory) and checks\n"
    "      that every published leaf resolves to its path through the client's lookup and\n"
    "      that unpublished and unknown catIDs are not found. With --data, goods.tsv there\n"
    "      is checked as well.\n"
    "  synth\n"
    "      Writes a synthetic four-level tree in the categories.tsv format (default 50000\n"
    "      leaves) to --out or standard output.\n"
    "\n"
    "Options:\n"
    "  --data defaults to the installed data folder; --code-page to GBK.\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  1   the tables do not verify, or a file could not be read or written\n"
    "  2   the command line was refused\n";

// A parsed command line. Option names are stored without their leading "--", so "--out dir"
// becomes options["out"] = "dir"; a repeated option keeps its last value.
struct Arguments {
  std::string command;
  std::map<std::string, std::string> options;
};

// Expects the command first, then strict name and value pairs. Whether a name means anything to
// the command is left to CheckKnown, since each command accepts a different set.
Arguments Parse(int argc, char** argv) {
  Arguments args;
  if (argc < 2) throw std::invalid_argument("no command");
  args.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    // An option in last place has no value to take, so it is refused in the same way as a word
    // without "--".
    if (name.rfind("--", 0) != 0 || i + 1 >= argc) {
      throw std::invalid_argument("unexpected argument " + name);
    }
    // The increment steps over the value, so the loop next sees the following name: in "build
    // --out x --data y", i goes from 2 to 4.
    args.options[name.substr(2)] = argv[++i];
  }
  return args;
}

// The fallback stands in only for an absent option; one given as an empty string is returned
// empty.
std::string Option(const Arguments& args, const std::string& name, const std::string& fallback) {
  const auto found = args.options.find(name);
  return found == args.options.end() ? fallback : found->second;
}

// Each command calls this before anything else, so a misspelt option is refused before a file is
// read or written.
void CheckKnown(const Arguments& args, const std::vector<std::string>& known) {
  for (const auto& [name, value] : args.options) {
    bool ok = false;
    for (const std::string& k : known) ok = ok || k == name;
    if (!ok) throw std::invalid_argument("unknown option --" + name + " for " + args.command);
  }
}

int StrictNumber(const std::string& text, const std::string& what) {
  std::size_t used = 0;
  const int value = std::stoi(text, &used);
  // stoi stops quietly at the first character that is no digit. For "12x" it returns 12 with used
  // at 2, short of the size 3, and the text is refused.
  if (used != text.size()) throw std::invalid_argument(what + " is not a number");
  return value;
}

// An explicit --categories wins over --data; the installed folder is used only when neither is
// given.
std::string CategoriesPath(const Arguments& args) {
  if (args.options.count("categories") != 0) return args.options.at("categories");
  return Option(args, "data", DefaultDataDir()) + "/categories.tsv";
}

int Build(const Arguments& args) {
  CheckKnown(args, {"data", "categories", "out", "code-page"});
  IconvCodec codec(Option(args, "code-page", "GBK"));
  const CategoryTree tree = CategoryTree::Load(CategoriesPath(args));
  // Both tables are complete in memory before the first write, so a tree or name that is refused
  // here leaves existing output files untouched.
  const TableFiles files = BuildTables(tree, codec).files;
  const std::string out = Option(args, "out", ".");
  WriteWholeFile(out + "/" + kParentTableFile, files.parentTable);
  WriteWholeFile(out + "/" + kLeafTableFile, files.leafTable);
  std::cout << "wrote " << out << "/" << kParentTableFile << " (" << files.parentTable.size()
            << " bytes) and " << out << "/" << kLeafTableFile << " (" << files.leafTable.size()
            << " bytes)\n";
  return 0;
}

// Checks the tables against the tree they should come from. Problems found in them are listed on
// standard error and give status 1; files that cannot be loaded leave through an exception to
// main.
int Verify(const Arguments& args) {
  CheckKnown(args, {"data", "categories", "goods", "tables", "code-page"});
  IconvCodec codec(Option(args, "code-page", "GBK"));
  const CategoryTree tree = CategoryTree::Load(CategoriesPath(args));

  std::vector<std::string> unknown;
  std::string goodsPath = Option(args, "goods", "");
  // The default goods.tsv belongs to the tree in the data folder. With --categories naming another
  // tree, goods are therefore checked only when --goods is given too.
  if (goodsPath.empty() && args.options.count("categories") == 0) {
    goodsPath = Option(args, "data", DefaultDataDir()) + "/goods.tsv";
  }
  std::size_t goodsCount = 0;
  if (!goodsPath.empty()) {
    const GoodsCatalog catalog = GoodsCatalog::Load(goodsPath, tree);
    // Goods may carry catIDs that the tree does not list. They are passed to VerifyTables, which
    // must not find them in the tables.
    unknown = catalog.UnknownCatIds(tree);
    goodsCount = catalog.goods().size();
  }

  TableTexts texts;
  if (args.options.count("tables") != 0) {
    const std::string dir = args.options.at("tables");
    // Published files are read as bytes and decoded with the given code page, which has to be the
    // one they were built with. Without --tables the texts come straight from the builder and no
    // file is touched.
    texts = DecodeTables(
        {ReadWholeFile(dir + "/" + kParentTableFile), ReadWholeFile(dir + "/" + kLeafTableFile)},
        codec);
  } else {
    texts = BuildTables(tree, codec).texts;
  }
  const std::vector<std::string> problems = VerifyTables(tree, texts, unknown);
  for (const std::string& problem : problems) std::cerr << problem << "\n";
  if (!problems.empty()) {
    std::cerr << problems.size() << " problem(s)\n";
    return 1;
  }
  std::size_t published = 0, unpublished = 0;
  // The conditional yields the counter itself, not a copy, so the increment lands on whichever of
  // the two was chosen.
  for (const CategoryNode* leaf : tree.Leaves()) (leaf->published ? published : unpublished)++;
  std::cout << "ok: " << published << " published leaves resolve to their paths; " << unpublished
            << " unpublished and " << unknown.size() << " unknown catIDs are not found";
  if (!goodsPath.empty()) std::cout << "; " << goodsCount << " sample goods agree";
  std::cout << "\n";
  return 0;
}

int Synth(const Arguments& args) {
  CheckKnown(args, {"leaves", "seed", "unpublished-every", "out"});
  SynthOptions options;
  options.leaves = StrictNumber(Option(args, "leaves", "50000"), "--leaves");
  // The conversion to unsigned wraps, so a seed of -1 becomes 4294967295.
  options.seed = static_cast<std::uint32_t>(StrictNumber(Option(args, "seed", "1"), "--seed"));
  options.unpublishedEvery =
      StrictNumber(Option(args, "unpublished-every", "500"), "--unpublished-every");
  // The whole tree is held as one string before output. On standard output nothing else is
  // printed, so it can be redirected into a categories.tsv.
  const std::string tsv = SynthesizeCategoriesTsv(options);
  if (args.options.count("out") != 0) {
    WriteWholeFile(args.options.at("out"), tsv);
  } else {
    std::cout << tsv;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are looked for before Parse, which would refuse "build --help" as an option
  // lacking its value. The bare word "help" counts only in first place, so that "--out help" still
  // names a file.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || (i == 1 && arg == "help")) {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "korvane-tables " << kVersion << "\n";
      return 0;
    }
  }
  try {
    const Arguments args = Parse(argc, argv);
    if (args.command == "build") return Build(args);
    if (args.command == "verify") return Verify(args);
    if (args.command == "synth") return Synth(args);
    throw std::invalid_argument("unknown command " + args.command);
  } catch (const std::invalid_argument& e) {
    // This handler must stand before the one for std::exception, its base class, which would
    // otherwise take command line errors too and return 1 instead of 2.
    std::cerr << "korvane-tables: " << e.what() << "\n" << kShortUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "korvane-tables: " << e.what() << "\n";
    return 1;
  }
}
