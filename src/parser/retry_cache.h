#pragma once

// The recognizer's retry cache: which rules store their outcome per position, what a stored
// result holds (MemoEntry), the table of one run that holds them (MemoTable: a "ran here" bit
// per rule and position, the stored results in a small hash table keyed by that slot, and the
// records the results hold), and the one-record stand-in a stored result leaves in the pair list.
// The recognizer in grammar.h stores, replays and writes them out (memo_rule, memo_store,
// expand_stored ...); the design note at the top of recognizer.cpp says why and how.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "parser/recognizer.h"
#include "parser/rule.h"

namespace quarlen::parser::detail {

// Rules whose outcome is cached per position, each with its column in the per-position cache.
// Ordered choice re-reads the same text when an alternative fails late (a query part without
// WITH, a list literal that turns out to be a comprehension, a subscript that turns out to be a
// slice); without a cache the work doubles per level of nesting. Every nesting path of the grammar
// passes through one of these rules, so each nested text is read a bounded number of times.
// Clauses are stored on their first run: a query part without WITH is read as a multi-part query
// first, and every clause is read again. Atoms and postfix operations are stored only on their
// second run at a position; in most texts there is none, and storing (moving the result's pairs)
// would be wasted. A run that keeps no pairs stores them on their first run.
struct MemoisedRule {
  Rule rule;
  bool on_first_run;
};
inline constexpr MemoisedRule kMemoisedRules[] = {
    {Rule::atom, false},
    {Rule::postfix_op, false},
    {Rule::reading_clause, true},
    {Rule::updating_clause, true},
};
constexpr std::uint32_t kMemoColumns = std::size(kMemoisedRules);
constexpr std::uint8_t kNoMemoColumn = 0xff;
inline constexpr auto kMemoColumnOf = [] {
  std::array<std::uint8_t, kRuleCount> columns{};
  columns.fill(kNoMemoColumn);
  for (std::uint32_t c = 0; c < kMemoColumns; ++c) {
    columns[static_cast<int>(kMemoisedRules[c].rule)] = static_cast<std::uint8_t>(c);
  }
  return columns;
}();

constexpr bool is_memoised(Rule rule) {
  return kMemoColumnOf[static_cast<int>(rule)] != kNoMemoColumn;
}
constexpr bool memo_on_first_run(Rule rule) {
  return kMemoisedRules[kMemoColumnOf[static_cast<int>(rule)]].on_first_run;
}
constexpr std::uint32_t memo_column(Rule rule) {
  return kMemoColumnOf[static_cast<int>(rule)];
}

// The group of failure entries of a result that recorded none.
inline constexpr std::uint32_t kNoGroup = UINT32_MAX;

struct MemoEntry {
  bool ok;
  std::uint32_t end;
  std::uint32_t pair_begin, pair_count;  // in the table's pairs
  std::uint32_t attempt;                 // furthest failure inside, when group is not kNoGroup
  std::uint32_t group;                   // the entries recorded there, or kNoGroup for none
  std::uint32_t depth_above;             // deepest level reached, relative to the caller
  std::uint32_t records = 0;             // the records it stands for, stored results expanded
  bool holds_stored = false;             // whether a stored-result record is among its records
};
// A stored result stands in the pair list as one record of no pairs (see stored_record), from
// when it is stored or replayed until the run ends; `start` holds its entry's index. So a
// result's records are copied once, into the cache, however many stored results hold it and
// however often it is replayed; a successful run writes them out in expand_stored. (A small
// result that holds none is copied instead; see RunOptions::copy_results_up_to.)
inline PairRecord stored_record(std::uint32_t entry, std::uint32_t index) {
  return PairRecord{Rule::EOI, 0, 0, {}, entry, 0, index + 1};
}
inline bool is_stored_record(const PairRecord& p) {
  return p.pairs == 0;
}
// The cache of one run, sized by what the run visits rather than by the text: one bit per
// (rule, position) slot for "ran here", and the stored results in a small hash table keyed by
// slot. A position costs half a byte whatever the text holds there, and only results that are
// worth storing take more. The storage is kept per thread from run to run.
inline constexpr std::uint32_t kMemoVisited = UINT32_MAX;
struct MemoTable {
  std::vector<std::uint64_t> visited;  // bit slot % 64 of word slot / 64
  // Open addressing with linear probing; `key` is slot + 1, 0 for a free place.
  struct Place {
    std::uint64_t key;
    std::uint32_t entry;
  };
  std::vector<Place> places;  // a power of two in size, at most half full
  std::size_t stored = 0;
  std::vector<MemoEntry> entries;
  // subtree_end relative to the entry's first record, counted with stored results expanded.
  std::vector<PairRecord> pairs;
  // Scratch for memo_store and expand_stored: where records land once stored results are
  // expanded, and the entries being written out, outermost first.
  std::vector<std::uint32_t> logical;
  struct Open {
    std::uint32_t next, stop;  // in `pairs`
    std::uint32_t base;        // where the entry's first record goes
  };
  std::vector<Open> open;
};
inline std::uint64_t memo_slot(Rule r, std::uint32_t p) {
  return std::uint64_t{p} * kMemoColumns + memo_column(r);
}

}  // namespace quarlen::parser::detail
