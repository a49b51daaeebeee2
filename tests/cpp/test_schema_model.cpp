// Schema model facts that Python cannot observe: hashing keys per map and per thread, order kept
// by copies, and map semantics of repeated insertion.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "schema.h"

namespace {

using quarlen::NameSet;
using quarlen::Schema;
using quarlen::SeededHash;

// Builds distinct names "name0" up to "name<count-1>", so a count of 3 gives name0, name1 and
// name2; a count of zero gives an empty vector.
std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back("name" + std::to_string(i));
  return out;
}

// Copies the elements in the set's own iteration order, so two sets compare equal only with the
// same names in the same order.
std::vector<std::string> order_of(const NameSet& set) {
  return {set.begin(), set.end()};
}

// Takes only the labels, in the map's iteration order; each label's property set is compared on
// its own.
std::vector<std::string> order_of(const Schema::NodeMap& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

TEST(SeededHash, EveryNewMapGetsAnotherKey) {
  SeededHash a;
  SeededHash b;
  // A difference in either half of the key is enough for the two maps to count as seeded apart.
  EXPECT_TRUE(a.k0 != b.k0 || a.k1 != b.k1);
  EXPECT_NE(a("Person"), b("Person"));
}

TEST(SeededHash, ThreadsDrawTheirOwnKeys) {
  SeededHash here;
  SeededHash there;
  // The assignment runs inside the other thread, so `there` holds a key drawn by that thread, and
  // join finishes it before the comparison.
  std::thread([&] { there = SeededHash(); }).join();
  EXPECT_NE(here.k1, there.k1);
}

TEST(SeededHash, EqualTextsHashEquallyUnderOneKey) {
  SeededHash h;
  std::string owned = "Person";
  EXPECT_EQ(h(owned), h(std::string_view("Person")));
  EXPECT_NE(h("Person"), h("Person "));
  // The empty text and one zero byte must hash apart, so the hash takes the view's length and not
  // just the bytes up to a zero.
  EXPECT_NE(h(""), h(std::string_view("\0", 1)));
}

TEST(SchemaModel, CopyKeepsIterationOrder) {
  Schema schema;
  for (const std::string& label : names(64)) schema.add_node(label, names(16));
  Schema copy = schema;
  EXPECT_EQ(order_of(copy.nodes), order_of(schema.nodes));
  EXPECT_EQ(order_of(copy.nodes.at("name3")), order_of(schema.nodes.at("name3")));
}

TEST(SchemaModel, IndependentMapsDoNotShareOrder) {
  // With fresh keys, 64 names land in the same order in two sets only by a tiny chance.
  NameSet a;
  NameSet b;
  for (const std::string& n : names(64)) {
    a.insert(n);
    b.insert(n);
  }
  EXPECT_NE(order_of(a), order_of(b));
}

TEST(SchemaModel, RepeatedInsertionReplaces) {
  Schema schema;
  schema.add_node("Person", {"name", "age"});
  // A second add_node for a label replaces the earlier properties instead of adding to them, and
  // the repeated "born" is kept once.
  schema.add_node("Person", {"born", "born"});
  EXPECT_EQ(schema.node_properties("Person"), (std::vector<std::string_view>{"born"}));
  schema.add_relationship("KNOWS", "A", "B", {"x"});
  // Relationships follow the same rule: both endpoints and properties come from the later call.
  schema.add_relationship("KNOWS", "C", "D", {});
  auto endpoints = schema.rel_src_tgt("KNOWS");
  ASSERT_TRUE(endpoints.has_value());
  EXPECT_EQ(endpoints->first, "C");
  EXPECT_TRUE(schema.rel_properties("KNOWS").empty());
}

TEST(SchemaModel, ProbesTakeViewsAndReturnNullWhenUndeclared) {
  Schema schema;
  schema.add_node("Person", {"name"});
  schema.add_relationship("KNOWS", "Person", "Person", {});
  std::string_view text = "PersonX";
  // substr(0, 6) is "Person" as a view into a longer buffer, so the lookup has to respect the
  // view's length.
  EXPECT_NE(schema.label_properties(text.substr(0, 6)), nullptr);
  EXPECT_EQ(schema.label_properties(text), nullptr);
  EXPECT_EQ(schema.relationship("knows"), nullptr);
  EXPECT_EQ(schema.relationship("KNOWS")->source, "Person");
}

TEST(SchemaModel, MergeLeavesBothOperandsAlone) {
  Schema a;
  a.add_node("Person", {"name"});
  a.add_relationship("KNOWS", "Person", "Person", {"since"});
  Schema b;
  b.add_node("Person", {"age"});
  b.add_relationship("KNOWS", "User", "User", {"weight"});
  Schema merged = a.merge(b);
  // Properties of a label declared in both schemas are combined, while a relationship declared in
  // both keeps the endpoints from a.
  EXPECT_EQ(merged.node_properties("Person"), (std::vector<std::string_view>{"age", "name"}));
  EXPECT_EQ(merged.relationship("KNOWS")->source, "Person");
  EXPECT_EQ(a.node_properties("Person"), (std::vector<std::string_view>{"name"}));
  EXPECT_EQ(b.rel_properties("KNOWS"), (std::vector<std::string_view>{"weight"}));
}

}  // namespace
