// The tool's cache of answers by the place of a name's text: a name given
// again from the same place is answered without asking again, and a place
// that now holds another text, or a name given from another place, never
// gets the answer of a different text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/name_cache.h"

namespace {

using stprop_tool::NameCache;

// Counts how often the cache asks, and answers with the text's length and
// its first letter, so a wrong answer shows.
struct Asker {
  int asked = 0;
  std::string operator()(std::string_view name) {
    ++asked;
    return std::to_string(name.size()) + (name.empty() ? "" : std::string(1, name[0]));
  }
};

TEST(NameCache, SameTextFromSamePlaceIsAskedOnce) {
  NameCache<std::string> cache;
  Asker ask;
  const char* name = "LIQUID MASS FLOW";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.get(name, [&](auto n) { return ask(n); }), "16L");
  EXPECT_EQ(ask.asked, 1);
}

TEST(NameCache, PlaceRewrittenWithAnotherTextIsAskedAgain) {
  // A buffer the writer fills with each slot name in turn: same address,
  // texts of the same and of other lengths.
  NameCache<std::string> cache;
  Asker ask;
  char buffer[32];
  const struct {
    const char* text;
    const char* answer;
  } cases[] = {
      {"Component 1 Flow", "16C"},
      {"Component 2 Flow", "16C"},
      {"VAPOR MASS FLOW", "15V"},
      {"Component 2 Flow", "16C"},
      {"", "0"},
      {"TEMPERATURE", "11T"},
  };
  for (const auto& c : cases) {
    std::strcpy(buffer, c.text);
    EXPECT_EQ(cache.get(std::string_view(buffer), [&](auto n) { return ask(n); }), c.answer)
        << c.text;
  }
  EXPECT_EQ(ask.asked, 6);  // each text differs from the one before it
}

TEST(NameCache, PlacesSharingAnEntryTakeTurns) {
  // One entry: every place shares it, and each is still answered right.
  NameCache<std::string, 1> cache;
  Asker ask;
  const std::string a = "PRESSURE", b = "Stream Type";
  const std::string b_again = b;  // the same text at a third place
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache.get(a, [&](auto n) { return ask(n); }), "8P");
    EXPECT_EQ(cache.get(b, [&](auto n) { return ask(n); }), "11S");
    EXPECT_EQ(cache.get(b_again, [&](auto n) { return ask(n); }), "11S");
  }
  EXPECT_EQ(ask.asked, 9);
}

TEST(NameCache, EmptyViewWithoutAPlaceIsAnswered) {
  NameCache<int> cache;
  int asked = 0;
  const auto answer = [&](std::string_view n) { return ++asked * 10 + static_cast<int>(n.size()); };
  EXPECT_EQ(cache.get(std::string_view(), answer), 10);  // not the default 0 of an empty entry
  EXPECT_EQ(cache.get(std::string_view(), answer), 10);
  EXPECT_EQ(asked, 1);
}

TEST(NameCache, ManyPlacesEachAnsweredRight) {
  // More names than entries: whatever is kept or dropped, each answer is
  // its own text's.
  NameCache<std::string, 8> cache;
  Asker ask;
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i)
    names.push_back(std::string(1, static_cast<char>('A' + i % 26)) +
                    std::string(static_cast<std::size_t>(i), 'x'));
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : names)
      ASSERT_EQ(cache.get(n, [&](auto t) { return ask(t); }), ask(n)) << n;
}

}  // namespace
