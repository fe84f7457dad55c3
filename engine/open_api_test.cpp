/*
 * Pins down the sorting, signing and query building of API parameters with fixed inputs and exact
 * outputs. The expected signatures are literal MD5 values, so a change in row order, blank
 * handling or secret placement makes them fail. Lists that do not fit are checked for either an
 * empty result or a FormatError, depending on which rule they break.
 */
#include "engine/open_api.h"

#include <gtest/gtest.h>

#include "text/error.h"

namespace korvane {
namespace {

// Of these values the code under test reads only the client secret, "s3cret"; the client ids in
// the queries come from the value lists.
const OpenApiValues kApi{u"http://127.0.0.1/api/router", u"JSON", u"abc", u"s3cret"};

// n names "p01$p02$..." and as many values.
std::pair<Text, Text> Parameters(int n) {
  Text names;
  Text values;
  for (int i = 1; i <= n; ++i) {
    // Adding 100 keeps the numbers at three digits, so the names sort as text in the order they
    // are made.
    names += (i > 1 ? u"$p" : u"p") + ToText(100 + i);
    values += (i > 1 ? u"$" : u"") + ToText(i);
  }
  return {names, values};
}

// In the code unit row, B is 0x42, _ is 0x5F and a is 0x61, hence the order B, _, a.
TEST(SortApiParametersTest, SortsRowsByNameWithTheirValues) {
  const struct {
    Text names, values, sorted;
  } cases[] = {
      {u"b$a", u"2$1", u"$a$b^$1$2"},
      {u"type$client_id$timestamp$data_type", u"t$c$ts$d",
       u"$client_id$data_type$timestamp$type^$c$d$ts$t"},
      {u"B$a$_", u"1$2$3", u"$B$_$a^$1$3$2"},  // code unit order
      // Rows with equal names come out in the exchange order, not the input order.
      {u"b$b$a", u"1$2$3", u"$a$b$b^$3$2$1"},
      {u"c$a$b", u"3$1$2$extra", u"$a$b$c^$1$2$3"},
      {u"a", u"1", u""},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortApiParameters(c.names, c.values), c.sorted) << ToUtf8(c.names);
  }
  // The result holds 42 "$" signs and so splits into 43 pieces: the empty one in front, 21 names
  // and 21 values. The "^" stays attached to the last name.
  const auto [names21, values21] = Parameters(21);
  EXPECT_EQ(Split(SortApiParameters(names21, values21), u'$').size(), 21u + 21u + 1u);
}

TEST(SortApiParametersTest, RefusesListsThatDoNotFit) {
  const auto [names22, values22] = Parameters(22);
  EXPECT_THROW(SortApiParameters(names22, values22), FormatError);
  EXPECT_THROW(SortApiParameters(u"a$b", u"1"), FormatError);
}

// The leading "$" imitates the sorter's output; its empty pair adds nothing to the digest. In the
// second check b has a blank value, so only a1 stands between the secrets.
TEST(ComputeApiSignTest, DigestsNamesAndNonBlankValuesInsideTheSecret) {
  // MD5 of "s3creta1b2s3cret" and of "s3creta1s3cret".
  EXPECT_EQ(ComputeApiSign(kApi, u"$a$b", u"$1$2"), u"25BFE9F63D6364A77FF47E3742F7DAA5");
  EXPECT_EQ(ComputeApiSign(kApi, u"$a$b", u"$1$ "), u"EEBFE1EA79FA4AE1EABFE0EBA3BC56D2");
  EXPECT_THROW(ComputeApiSign(kApi, u"a", u"1$2"), FormatError);
}

// The names are already in sorted order, so each value keeps its place in the query.
TEST(BuildSignedQueryTest, BuildsTheTimeRequest) {
  const Text names = u"client_id$data_type$timestamp$type";
  const struct {
    Text values, query;
  } cases[] = {
      {u"abc$JSON$1652184000$pdd.time.get",
       u"client_id=abc&data_type=JSON&timestamp=1652184000&type=pdd.time.get&sign="
       u"75A13EE3E3F1D433A465EA6F7C2E1D44"},
      // A blank client id leaves the signature and the query together with its name.
      {u" $JSON$1652184000$pdd.time.get",
       u"data_type=JSON&timestamp=1652184000&type=pdd.time.get&sign="
       u"14DB6EC102ED992EBC23DF038B8814F8"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildSignedQuery(kApi, names, c.values), c.query);
}

// Sorting puts k1 first with its value v+1. The "&" inside v&2 becomes %26 in the query but is
// digested as a plain "&".
TEST(BuildSignedQueryTest, EncodesWhatWouldChangeTheQueryButSignsTheValues) {
  // The signature digests "s3cretk1v+1k2v&2s3cret", whose "+" digests as a space.
  EXPECT_EQ(BuildSignedQuery(kApi, u"k2$k1", u"v&2$v+1"),
            u"k1=v+1&k2=v%262&sign=BB4E87D5FDD3A9D76AD23C96995EEBA9");
  const Text query = BuildSignedQuery(kApi, u"a$b", u"x=1#y$中");
  EXPECT_TRUE(StartsWith(query, u"a=x%3D1%23y&b=%E4%B8%AD&sign=")) << ToUtf8(query);
}

// Three values for two names fail the first count check; two values for three names pass it and
// fail in the sorter.
TEST(BuildSignedQueryTest, EmptyOrFailingForListsThatDoNotFit) {
  EXPECT_EQ(BuildSignedQuery(kApi, u"a", u"1"), u"");
  EXPECT_THROW(BuildSignedQuery(kApi, u"a$b", u"1$2$3"), FormatError);
  EXPECT_THROW(BuildSignedQuery(kApi, u"a$b$c", u"1$2"), FormatError);
  const auto [names22, values22] = Parameters(22);
  EXPECT_THROW(BuildSignedQuery(kApi, names22, values22), FormatError);
}

}  // namespace
}  // namespace korvane
