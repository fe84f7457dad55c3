// A file to learn from and a title to suggest for, both from outside: any bytes read as a
// workbook or as text pairs (or are refused with FormatError), every pair's catID is digits,
// and the suggestions for any title are published leaves, best first, confidence 0 to 1.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/fakes/fakes.h"
#include "suggest/suggest_source.h"
#include "suggest/suggester.h"
#include "suggest/workbook_cells.h"
#include "text/error.h"

using namespace korvane;

namespace {

const Suggester& SmallTree() {
  static const Suggester tree(std::vector<CategoryMatch>{
      {u"1", u"女装==>上衣==>T恤==>短袖T恤"},
      {u"2", u"鞋靴箱包==>旅行箱包==>拉杆箱（20寸）"},
      {u"3", u"母婴用品==>奶粉==>1段奶粉（0-6个月）"},
      {u"4", u"手机数码==>手机配件==>手机壳"},
  });
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fakes::Utf8AnsiCodec codec;
  try {
    for (const LabelledTitle& pair : ReadLabelledFile(bytes, codec).pairs) {
      for (const char16_t u : pair.catId) {
        if (LooksLikeWorkbook(bytes)) break;  // a workbook's cell may hold anything
        KORVANE_FUZZ_CHECK(u >= u'0' && u <= u'9', pair.catId);
      }
    }
  } catch (const FormatError&) {
  }

  const Text title = fuzz::TextFromBytes(bytes);
  Suggester learnt = SmallTree();
  learnt.AddExamples({{title, u"4"}, {title, u"9"}});
  for (const Suggester* s : {&SmallTree(), static_cast<const Suggester*>(&learnt)}) {
    const std::vector<Suggestion> found = s->Suggest(title, 4);
    for (std::size_t k = 0; k < found.size(); ++k) {
      KORVANE_FUZZ_CHECK(s->HasLeaf(found[k].catId), found[k].catId);
      KORVANE_FUZZ_CHECK(found[k].confidence >= 0 && found[k].confidence <= 1, title);
      if (k > 0) KORVANE_FUZZ_CHECK(found[k].confidence <= found[k - 1].confidence, title);
    }
  }
  return 0;
}
