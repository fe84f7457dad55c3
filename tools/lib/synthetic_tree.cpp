/*
 * Writes a four-level category tree as tab-separated text in one depth-first pass, so a parent's
 * row comes before its children's. The requested leaf count decides how many branches are needed.
 * One generator seeded from the options draws the names, so within one build equal options give
 * equal text.
 */
#include "tools/lib/synthetic_tree.h"

#include <random>
#include <vector>

namespace korvane::tools {

namespace {

const char* const kStems[] = {"家居", "厨房", "户外", "儿童", "男士", "女士", "夏季", "冬季",
                              "办公", "学生", "宠物", "汽车", "数码", "美妆", "运动", "旅行",
                              "手工", "收纳", "清洁", "养生", "茶具", "酒具", "园艺", "乐器"};
const char* const kThings[] = {"用品", "配件", "工具", "套装", "饰品", "器材", "服饰", "鞋袜",
                               "食品", "文具", "电器", "灯具", "礼盒", "耗材", "玩具", "摆件"};
const char* const kQualifiers[] = {"",       "（加厚）", "/便携",  "&收纳", "SPF50+", "Pro",
                                   "一体式", "迷你",     "升级款", "3C",    "XL码",   "经典款"};

// Both ends of the distribution are inclusive, hence count - 1; a count of 0 would wrap round to
// the largest size_t.
std::string Pick(std::mt19937& random, const char* const* list, std::size_t count) {
  return list[std::uniform_int_distribution<std::size_t>(0, count - 1)(random)];
}

}  // namespace

std::string SynthesizeCategoriesTsv(const SynthOptions& options) {
  std::mt19937 random(options.seed);
  const auto stem = [&] { return Pick(random, kStems, std::size(kStems)); };
  const auto thing = [&] { return Pick(random, kThings, std::size(kThings)); };
  const auto qualifier = [&] { return Pick(random, kQualifiers, std::size(kQualifiers)); };

  // A zero or negative request still yields one leaf, so the tree is never empty.
  const int leaves = options.leaves < 1 ? 1 : options.leaves;
  constexpr int kLeavesPerParent = 8;
  constexpr int kParentsPerLevel2 = 6;
  constexpr int kLevel2PerTop = 6;
  // Each division rounds up: 50000 leaves need 6250 parents, 1042 level 2 nodes (6250 / 6 is
  // 1041.7) and 174 tops.
  const int parents = (leaves + kLeavesPerParent - 1) / kLeavesPerParent;
  const int level2 = (parents + kParentsPerLevel2 - 1) / kParentsPerLevel2;
  const int tops = (level2 + kLevel2PerTop - 1) / kLevel2PerTop;

  std::string tsv = "cat_id\tparent_id\tlevel\tname\tpublished\n";
  // Distinct id bands per level; leaves get eight digits.
  long long nextTop = 1, nextLevel2 = 100000, nextParent = 1000000, nextLeaf = 10000000;
  int leafCount = 0;
  for (int t = 0; t < tops && leafCount < leaves; ++t) {
    const long long topId = nextTop++;
    tsv +=
        std::to_string(topId) + "\t0\t1\t" + stem() + thing() + std::to_string(t + 1) + "区\t1\n";
    for (int m = 0; m < kLevel2PerTop && leafCount < leaves; ++m) {
      const long long midId = nextLevel2++;
      tsv += std::to_string(midId) + "\t" + std::to_string(topId) + "\t2\t" + stem() + thing() +
             "\t1\n";
      // Testing leafCount at each level keeps a branch from being opened without a leaf: 9 leaves
      // give two parents, the second with a single leaf.
      for (int p = 0; p < kParentsPerLevel2 && leafCount < leaves; ++p) {
        const long long parentId = nextParent++;
        tsv += std::to_string(parentId) + "\t" + std::to_string(midId) + "\t3\t" + thing() +
               qualifier() + "\t1\n";
        for (int l = 0; l < kLeavesPerParent && leafCount < leaves; ++l) {
          ++leafCount;
          // leafCount is already raised here, so with 500 the leaves 500, 1000 and so on get "0",
          // and with 1 every leaf does.
          const bool published =
              options.unpublishedEvery <= 0 || leafCount % options.unpublishedEvery != 0;
          tsv += std::to_string(nextLeaf++) + "\t" + std::to_string(parentId) + "\t4\t" + stem() +
                 thing() + qualifier() + std::to_string(l + 1) + "号\t" + (published ? "1" : "0") +
                 "\n";
        }
      }
    }
  }
  return tsv;
}

}  // namespace korvane::tools
