// The recognizer's entry, the built-in and silent rules, and the syntax failure with its text form.
//
// How the recognizer is made fast, and why none of it changes a result
// ---------------------------------------------------------------------
// Read this first. The grammar files (grammar_*.cpp) spell each rule as in the rule table, with
// the parsing expressions of combinators.h; the rule-entry code in grammar.h runs them, and the
// retry cache keeps its tables in retry_cache.h. A plain run enters every rule call, records every
// failure for the error message and caches nothing. Five shortcuts cut the work; each one is a
// field of `RunOptions`, so that a run with any of them off can be compared with the shipped one.
// A result means: the pairs with their spans and extents, or the failure's position, expected
// rules and message, "query is nested too deeply" included at the same depth.
//
// - Start table (`pass_over`). `start_table()` enters every rule once per possible next byte in
//   a probing state and notes how many rule levels a run enters before it fails there without
//   consuming anything. A call the table shows to fail is not made: its depth is added to the
//   high-water mark and its failure recorded, which is all the call would have left. With
//   bookkeeping on, only a rule that fails at its own start test is passed over, since a deeper
//   failure records inner rules as well.
// - Untracked first run (`untracked_first`). Success never depends on failure bookkeeping, so the
//   first run goes without it. A text refused for its depth needs none either: every run stops
//   at the same place past the limit, and that place is the failure. Any other text that fails is
//   run again from the start with bookkeeping (and an emptied cache, whose entries carry none),
//   which gives the message. That run makes no pairs, since a failure hands none out, and the
//   first run's pairs and cache are released before it, so a refused text takes no more memory
//   than its accepted twin; with no pairs to move, it stores every cached rule's result from its
//   first run at a position on.
// - Folded levels (`fold_levels`). An operand descends eleven expression levels (expression down
//   to unary_expr) before reaching anything. In a run without bookkeeping, away from the depth
//   limit, at a byte where every level is entered and no NOT, unary minus or skip can start,
//   `fold_levels` pushes those pairs in one loop and then leaves the levels one by one with their
//   operator links: the pairs, position and depth that the calls one level at a time leave.
// - Call lookahead (`call_lookahead`). In a run without bookkeeping, a function call is not tried
//   where no "(" follows the name characters, dots, backticked names and skip from here on; such
//   an attempt can only fail, and of it the depth it reaches on the way (`kCallAttemptLevels`) is
//   counted.
// - Retry cache (`memoise`). Ordered choice reads text again when an alternative fails late, and
//   without a cache that doubles per level of nesting. atom, postfix_op, reading_clause and
//   updating_clause store their outcome per position: pairs, end, the depth they reached and,
//   with bookkeeping, the failure entries recorded inside as one group. A stored result is
//   replayed only where a fresh run could not reach the depth limit. The cache takes a bit per
//   rule and position for "ran here" (atoms and postfix operations are stored only from their
//   second run at a position, but in a run that keeps no pairs) and a hash table for the stored
//   results, so a long text costs what it holds; the cache and the pair storage are kept per thread
//   from run to run, since runs on a thread never overlap, unless a long text made them large.
//   Stored results nest (a clause in a FOREACH in a FOREACH ..., an atom in a comprehension in a
//   comprehension ...), and a copy of every record at every level that stores would cost depth
//   times size. So a result's records move into the cache (`memo_store`), and one record of no
//   pairs, naming the cache entry, stands for them in the pair list from then on; an outer
//   result moves that record, not the records behind it, and a replay pushes it again. Entries
//   count subtree_end with the results they hold expanded, so where an entry is written out
//   changes only an offset; a successful run writes every stand-in out once at its end
//   (`expand_stored`), in place from the back. Each record thus enters the cache once and is
//   written out once, whatever the nesting. A result of at most `copy_results_up_to` records that
//   holds no stored result is copied both ways instead, as it is cheaper to copy a clause back
//   than to write a stand-in out at the end; such copies nest only until a result outgrows the
//   threshold. Nothing a run hands out changes: the pairs are those that copying gives, though an
//   atom whose records a stand-in held is not joined into its operand's record (see below).
//
// One more measure saves memory rather than time. In a text of 64 KiB or more (`join_from`), a
// folded operand that takes no link leaves its levels, its postfix_expr and the atom and literal
// below them, where these share one span and each holds the next alone, as one or two records
// (PairRecord, in recognizer.h) instead of up to fifteen. The views (Pair, Inner, PairList::raw)
// hand out every pair as if it were stored on its own, so no reader can tell.
//
// Proofs: tests/cpp/test_grammar_shortcuts.cpp runs every shortcut alone and all together, and
// joining in every text, against the plain run on every prefix and one-character spoiling of
// queries covering the grammar, around the nesting limit, and across texts of many lengths one
// after another, reading the pairs through the views and through the flat list;
// tests/cpp/test_grammar_nesting.cpp does the same for the cache on deeply nested texts, with
// results copied and moved; the fuzz target fuzz/fuzz_query.cpp compares the shipped run, joining
// in every text and moving every stored result, with a reference run on every input;
// tests/cpp/test_builder.cpp builds trees from joined and plain pairs; and `bench_recognizer
// --digest` writes everything a run hands out over some fifty thousand texts, for comparing two
// builds.

#include "parser/recognizer.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>

#include "entropy.h"
#include "parser/grammar.h"
#include "utf8.h"

namespace quarlen::parser {

namespace detail {

namespace {

constexpr std::string_view kTooDeep = "query is nested too deeply";

using RuleFn = bool (Recognizer::*)();

// A cache is kept for the next run while its visited bits cover texts up to 16 KiB, its table has
// at most 4,096 places and its pair store (and its scratch) at most 65,536 pairs; a larger one is
// freed.
// Storage for a result's pair list is kept up to the same 65,536 pairs.
constexpr std::size_t kKeptMemoWords = (std::size_t{1} << 14) * kMemoColumns / 64;
constexpr std::size_t kKeptMemoPlaces = std::size_t{1} << 12;
constexpr std::size_t kKeptPairs = std::size_t{1} << 16;
constexpr std::size_t kFirstMemoPlaces = 64;

constexpr RuleFn kRuleFns[] = {
#define X(name) &Recognizer::name,
#include "parser/rules.def"
#undef X
};

}  // namespace

const StartTable& Recognizer::start_table() {
  static const StartTable table = [] {
    StartTable t{};
    // A rule's depth rests on the depths of the rules its body starts with; repeat until none
    // changes. Depths only ever go from unknown to known, so this ends.
    for (bool changed = true; changed;) {
      changed = false;
      for (int slot = 0; slot <= 256; ++slot) {
        char byte = static_cast<char>(slot);
        std::string_view text(&byte, slot == 256 ? 0 : 1);
        Recognizer probe(text, RunOptions{}, &t);
        probe.aborted_ = true;
        probe.probing_ = true;
        // Rules mostly start with rules numbered after them; going backwards settles in few rounds.
        for (int r = kRuleCount - 1; r >= 0; --r) {
          // The silent rules are not written with `rule`; the skip scans what they match.
          if (r == static_cast<int>(Rule::WHITESPACE) || r == static_cast<int>(Rule::COMMENT)) {
            continue;
          }
          probe.probe_depth_ = 0;
          (probe.*kRuleFns[r])();
          auto depth = static_cast<std::uint8_t>(probe.probe_depth_);
          if (depth != t.fails[r][slot]) {
            t.fails[r][slot] = depth;
            changed = true;
          }
        }
      }
    }
    return t;
  }();
  return table;
}

bool Recognizer::run(Rule start) {
  // Realistic queries leave a little more than one pair per byte; a long text may hold far fewer
  // (a long string or comment is one pair), so beyond the size of kept storage it grows as needed.
  pairs_ = take_pair_storage();
  pairs_.reserve(std::min(text_.size() + text_.size() / 4 + 32, kKeptPairs));
  const RuleFn start_fn = kRuleFns[static_cast<int>(start)];
  if (!options_.untracked_first) {
    track_ = true;
    if (!(this->*start_fn)() || aborted_) return false;
    expand_stored();
    return true;
  }
  if ((this->*start_fn)() && !aborted_) {
    expand_stored();
    return true;
  }
  // Past the depth limit the run stops where any run would, and the failure is that place alone.
  if (aborted_) return false;
  // Again from the start with failure bookkeeping, which is all a failure is made of: this run
  // keeps no pairs. The first run's pairs and cache are released first (the cache's entries carry
  // no bookkeeping), so that a refused text takes no more memory than an accepted one; everything
  // else is as a fresh recognizer has it.
  pos_ = 0;
  atomic_ = false;
  if (pairs_.capacity() > kKeptPairs) {
    std::vector<PairRecord>().swap(pairs_);
  } else {
    pairs_.clear();
  }
  keep_pairs_ = false;
  memo_end();
  memo_.reset();
  has_stored_ = false;
  depth_ = Depth();
  aborted_ = false;
  abort_pos_ = 0;
  work_ = 0;
  track_ = true;
  if (!(this->*start_fn)() || aborted_) return false;
  expand_stored();
  return true;
}

namespace {

// What a thread keeps from one parse for the next: the storage of its pair list and of its
// retry cache, so that the next parse need not allocate and touch them afresh.
struct ThreadSpares {
  std::vector<PairRecord> pairs;
  std::unique_ptr<MemoTable> memo;
};

// The calling thread's spares, reached through a pointer that the C library sets up with the
// thread itself (thread-local storage of the static model, constant-initialised). A thread-local
// object with a destructor would be set up at its first use instead, and where that fails for
// want of memory the C library ends the process; the spares are freed by a key's destructor.
thread_local constinit ThreadSpares* this_thread_spares = nullptr;

void free_thread_spares(void* spares) {
  delete static_cast<ThreadSpares*>(spares);
  this_thread_spares = nullptr;
}

// Made at the thread's first parse and freed when it ends; null where they cannot be made (no
// memory, or no key left), and a parse then allocates afresh.
ThreadSpares* thread_spares() {
  if (this_thread_spares != nullptr) return this_thread_spares;
  static const std::optional<pthread_key_t> key = []() -> std::optional<pthread_key_t> {
    pthread_key_t created;
    if (pthread_key_create(&created, &free_thread_spares) != 0) return std::nullopt;
    return created;
  }();
  if (!key) return nullptr;
  auto* spares = new (std::nothrow) ThreadSpares;
  if (spares == nullptr) return nullptr;
  if (pthread_setspecific(*key, spares) != 0) {
    delete spares;
    return nullptr;
  }
  this_thread_spares = spares;
  return spares;
}

std::size_t memo_hash(std::uint64_t slot, std::size_t mask) {
  return static_cast<std::size_t>((slot * kGoldenGamma) >> 32) & mask;
}

}  // namespace

std::unique_ptr<MemoTable>* Recognizer::spare_memo() {
  ThreadSpares* spares = thread_spares();
  return spares != nullptr ? &spares->memo : nullptr;
}

void Recognizer::memo_begin() {
  std::unique_ptr<MemoTable>* spare = spare_memo();
  memo_ = spare != nullptr && *spare ? std::move(*spare) : std::make_unique<MemoTable>();
  // Slots up to the one of the last column at the end of the text.
  std::size_t words = ((text_.size() + 1) * kMemoColumns + 63) / 64;
  if (memo_->visited.size() < words) memo_->visited.resize(words);
  if (memo_->places.empty()) memo_->places.resize(kFirstMemoPlaces);
  memo_forget();
}

void Recognizer::memo_forget() {
  if (!memo_) return;
  std::size_t words = ((text_.size() + 1) * kMemoColumns + 63) / 64;
  std::fill_n(memo_->visited.begin(), words, 0);
  if (memo_->stored != 0) {
    std::fill(memo_->places.begin(), memo_->places.end(), MemoTable::Place{0, 0});
    memo_->stored = 0;
  }
  memo_->entries.clear();
  memo_->pairs.clear();
}

void Recognizer::memo_end() {
  if (!memo_ || memo_->visited.size() > kKeptMemoWords || memo_->places.size() > kKeptMemoPlaces ||
      memo_->pairs.capacity() > kKeptPairs || memo_->logical.capacity() > kKeptPairs) {
    return;
  }
  if (std::unique_ptr<MemoTable>* spare = spare_memo()) *spare = std::move(memo_);
}

std::uint32_t Recognizer::memo_find(std::uint64_t slot) const {
  const std::vector<MemoTable::Place>& places = memo_->places;
  std::size_t mask = places.size() - 1;
  for (std::size_t i = memo_hash(slot, mask);; i = (i + 1) & mask) {
    if (places[i].key == slot + 1) return places[i].entry;
    if (places[i].key == 0) return kMemoVisited;
  }
}

void Recognizer::memo_insert(std::uint64_t slot, std::uint32_t value) {
  memo_->visited[slot / 64] |= std::uint64_t{1} << (slot % 64);
  std::vector<MemoTable::Place>& places = memo_->places;
  if (2 * (memo_->stored + 1) > places.size()) {
    std::vector<MemoTable::Place> old(2 * places.size(), MemoTable::Place{0, 0});
    old.swap(places);
    std::size_t mask = places.size() - 1;
    for (const MemoTable::Place& place : old) {
      if (place.key == 0) continue;
      std::size_t i = memo_hash(place.key - 1, mask);
      while (places[i].key != 0) i = (i + 1) & mask;
      places[i] = place;
    }
  }
  std::size_t mask = places.size() - 1;
  std::size_t i = memo_hash(slot, mask);
  // A result that was not reused (it would have reached the depth limit) is stored again.
  while (places[i].key != 0 && places[i].key != slot + 1) i = (i + 1) & mask;
  if (places[i].key == 0) ++memo_->stored;
  places[i] = MemoTable::Place{slot + 1, value};
}

void Recognizer::memo_store(Rule r, std::uint32_t start, const MemoEntry& e,
                            std::size_t first_pair) {
  if (!memo_) memo_begin();
  const auto entry = static_cast<std::uint32_t>(memo_->entries.size());
  MemoEntry stored = e;
  stored.pair_begin = static_cast<std::uint32_t>(memo_->pairs.size());
  stored.records = 0;
  if (e.pair_count != 0) {
    // The records move to the cache, subtree_end counted from the first one with the stored
    // results among them expanded, and one record stands for them from here on.
    const PairRecord* first = pairs_.data() + first_pair;
    const auto base = static_cast<std::uint32_t>(first_pair);
    std::vector<PairRecord>& cached = memo_->pairs;
    cached.insert(cached.end(), first, first + e.pair_count);
    PairRecord* copied = cached.data() + stored.pair_begin;
    bool holds_stored = false;
    for (std::uint32_t i = 0; i < e.pair_count; ++i) {
      copied[i].subtree_end -= base;
      holds_stored |= is_stored_record(copied[i]);
    }
    stored.records = e.pair_count;
    stored.holds_stored = holds_stored;
    if (!holds_stored && e.pair_count <= options_.copy_results_up_to) {
      // A small result that holds no stored one is copied and stays where it is as well.
      memo_->entries.push_back(stored);
      memo_insert(memo_slot(r, start), entry + 1);
      return;
    }
    if (holds_stored) {
      stored.records += count_stored(copied, e.pair_count);
      const std::uint32_t* logical = memo_->logical.data();
      for (std::uint32_t i = 0; i < e.pair_count; ++i) {
        copied[i].subtree_end = logical[copied[i].subtree_end];
      }
    }
    pairs_.resize(first_pair);
    pairs_.push_back(stored_record(entry, base));
    has_stored_ = true;
  }
  memo_->entries.push_back(stored);
  memo_insert(memo_slot(r, start), entry + 1);
}

std::uint32_t Recognizer::count_stored(const PairRecord* first, std::uint32_t count) {
  std::vector<std::uint32_t>& logical = memo_->logical;
  logical.resize(std::size_t{count} + 1);
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    logical[i] = at;
    at += is_stored_record(first[i]) ? memo_->entries[first[i].start].records : 1;
  }
  logical[count] = at;
  return at - count;
}

void Recognizer::write_stored(std::uint32_t entry, std::size_t at) {
  // Stored results nest as deep as the rules that stored them, so the walk keeps its own stack.
  std::vector<MemoTable::Open>& open = memo_->open;
  const PairRecord* cached = memo_->pairs.data();
  PairRecord* const out_begin = pairs_.data();
  PairRecord* out = out_begin + at;
  const MemoEntry* e = &memo_->entries[entry];
  std::uint32_t next = e->pair_begin, stop = next + e->pair_count;
  auto base = static_cast<std::uint32_t>(at);
  for (;;) {
    while (next != stop) {
      PairRecord pair = cached[next++];
      if (is_stored_record(pair)) {
        open.push_back(MemoTable::Open{next, stop, base});
        e = &memo_->entries[pair.start];
        next = e->pair_begin;
        stop = next + e->pair_count;
        base = static_cast<std::uint32_t>(out - out_begin);
        continue;
      }
      pair.subtree_end += base;
      *out++ = pair;
    }
    if (open.empty()) return;
    next = open.back().next;
    stop = open.back().stop;
    base = open.back().base;
    open.pop_back();
  }
}

void Recognizer::expand_stored() {
  if (!has_stored_) return;
  has_stored_ = false;
  const auto count = static_cast<std::uint32_t>(pairs_.size());
  std::uint32_t first = 0;
  while (first < count && !is_stored_record(pairs_[first])) ++first;
  if (first == count) return;
  const std::uint32_t extra = count_stored(pairs_.data(), count);
  const std::uint32_t* logical = memo_->logical.data();
  // From the back, in place: a record only ever moves towards the end, past records already
  // written out. Those before the first stored result stay where they are.
  pairs_.resize(std::size_t{count} + extra);
  for (std::uint32_t i = count; i-- > 0;) {
    PairRecord pair = pairs_[i];
    if (is_stored_record(pair)) {
      write_stored(pair.start, logical[i]);
      continue;
    }
    pair.subtree_end = logical[pair.subtree_end];
    pairs_[logical[i]] = pair;
  }
}

void Recognizer::abort_deep() {
  if (!aborted_) {
    aborted_ = true;
    abort_pos_ = pos_;
  }
}

// EOI: built in; only at the end of the text, consuming nothing.
bool Recognizer::EOI() {
  return rule(Rule::EOI, [this] { return at_end(); });
}

// WHITESPACE: " " / "\t" / "\r" / "\n"  (silent)
bool Recognizer::WHITESPACE() {
  return cls(is_ws);
}

// COMMENT: "//" (!"\n" ANY)* "\n"? / "/*" (!"*/" ANY)* "*/"  (silent)
bool Recognizer::COMMENT() {
  std::size_t past = skip_comment(text_, pos_, &comment_ends_);
  if (past == pos_) return false;
  pos_ = static_cast<std::uint32_t>(past);
  return true;
}

// Groups refer only to earlier groups; each is walked once.
void Recognizer::collect_expected(std::uint32_t group, std::vector<bool>& seen,
                                  std::vector<Rule>& out) const {
  std::vector<std::uint32_t> pending{group};
  while (!pending.empty()) {
    std::uint32_t g = pending.back();
    pending.pop_back();
    if (seen[g]) continue;
    seen[g] = true;
    const Group& info = groups_[g];
    for (std::uint32_t i = info.begin; i < info.begin + info.size; ++i) {
      const Expected& e = group_entries_[i];
      if (e.group == kSingle) {
        out.push_back(e.rule);
      } else {
        pending.push_back(e.group);
      }
    }
  }
}

SyntaxFailure Recognizer::failure() const {
  SyntaxFailure f;
  if (aborted_) {
    f.position = abort_pos_;
    f.message = std::string(kTooDeep);
  } else {
    f.position = attempt_;
    std::vector<bool> seen(groups_.size());
    for (std::size_t i = exp_base_; i < expected_.size(); ++i) {
      const Expected& e = expected_[i];
      if (e.group == kSingle) {
        f.expected.push_back(e.rule);
      } else {
        collect_expected(e.group, seen, f.expected);
      }
    }
    std::sort(f.expected.begin(), f.expected.end());
    f.expected.erase(std::unique(f.expected.begin(), f.expected.end()), f.expected.end());
  }
  locate(text_, f);
  return f;
}

std::variant<PairList, SyntaxFailure> parse_with_options(Rule start, std::string_view text,
                                                         RunOptions options) {
  if (text.size() >= UINT32_MAX) {
    // Offsets, lines and columns are 32 bits wide. A text of 2^32 - 2 bytes still has its every
    // offset and its end in range, and a failure at its end lies at most on line 2^32 - 1 (every
    // byte a line feed); one byte more and that line number would not fit.
    SyntaxFailure f;
    f.position = 0;
    f.message = "query text too long";
    locate(std::string_view(), f);
    return f;
  }
  Recognizer recognizer(text, options);
  if (!recognizer.run(start)) return recognizer.failure();
  return PairList(text, std::move(recognizer.pairs()), recognizer.joined());
}

// Line, column and line text of f.position.
void locate(std::string_view text, SyntaxFailure& f) {
  std::uint32_t line = 1, column = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < f.position && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
      line_start = i + 1;
    } else if (!is_continuation_byte(c)) {
      ++column;
    }
  }
  f.line = line;
  f.column = column;
  std::size_t line_end = text.find('\n', f.position);
  line_end = line_end == std::string_view::npos ? text.size() : line_end + 1;
  std::string_view raw = text.substr(line_start, line_end - line_start);
  bool at_break =
      f.position < text.size() && (text[f.position] == '\n' || text[f.position] == '\r');
  // Line breaks (carriage returns anywhere, the line feed that ends the line) show only where the
  // failure is at one; the rest is copied in runs, since a line may be the whole of a long text.
  bool ends_with_feed = !raw.empty() && raw.back() == '\n';
  std::string_view body = raw.substr(0, raw.size() - (ends_with_feed ? 1 : 0));
  f.line_text.clear();
  f.line_text.reserve(raw.size());
  for (std::size_t i = 0;;) {
    std::size_t cr = std::min(body.find('\r', i), body.size());
    f.line_text.append(body.substr(i, cr - i));
    if (cr == body.size()) break;
    if (at_break) f.line_text += "\u240D";
    i = cr + 1;
  }
  if (ends_with_feed && at_break) f.line_text += "\u240A";
}

}  // namespace detail

std::vector<PairRecord> take_pair_storage() {
  detail::ThreadSpares* spares = detail::thread_spares();
  if (spares == nullptr) return {};
  std::vector<PairRecord> pairs = std::move(spares->pairs);
  pairs.clear();
  return pairs;
}

void keep_pair_storage(std::vector<PairRecord>&& pairs) {
  detail::ThreadSpares* spares = detail::thread_spares();
  if (spares == nullptr || pairs.capacity() <= spares->pairs.capacity() ||
      pairs.capacity() > detail::kKeptPairs) {
    return;
  }
  spares->pairs = std::move(pairs);
}

PairList::PairList(std::string_view text, const std::vector<RulePair>& pairs) : text_(text) {
  records_.reserve(pairs.size());
  for (const RulePair& p : pairs) {
    records_.push_back(PairRecord::single(p.rule, p.start, p.end, p.subtree_end));
  }
}

PairList PairList::moved_to(std::string_view text, std::span<const Rewritten> rewritten) && {
  // A bound moves by the growth of the stretches that end at or before it (offsets wrap, and so
  // does the growth); no pair bound falls inside a stretch, which is one whole token. Starts never
  // decrease in pre-order, so the stretches before a start are counted on as the records go; an
  // end lies at or after its start, and seldom past another stretch.
  auto growth_before = [&](std::size_t k) {
    return k == 0 ? 0u : rewritten[k - 1].new_end - rewritten[k - 1].end;
  };
  auto end_of = [&](std::size_t k) { return k < rewritten.size() ? rewritten[k].end : UINT32_MAX; };
  std::vector<PairRecord> records = std::move(records_);
  std::size_t k = 0;  // the stretches that end at or before the record's start
  std::uint32_t growth = 0;
  std::uint32_t next_end = end_of(0);
  for (PairRecord& record : records) {
    while (record.start >= next_end) {
      growth = growth_before(++k);
      next_end = end_of(k);
    }
    record.start += growth;
    if (record.end < next_end) {
      record.end += growth;
    } else {
      auto after =
          std::partition_point(rewritten.begin() + static_cast<std::ptrdiff_t>(k), rewritten.end(),
                               [&](const Rewritten& r) { return r.end <= record.end; });
      record.end += growth_before(static_cast<std::size_t>(after - rewritten.begin()));
    }
  }
  return PairList(text, std::move(records), joined_);
}

PairList::AllPairs PairList::all_from(std::uint32_t start) const {
  auto first = std::partition_point(records_.begin(), records_.end(),
                                    [&](const PairRecord& r) { return r.start < start; });
  return AllPairs(this, static_cast<std::uint32_t>(first - records_.begin()));
}

std::vector<RulePair> PairList::raw() const {
  // Where each record's first pair lands once every level is a pair of its own.
  std::vector<std::uint32_t> first(records_.size() + 1);
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    first[i] = count;
    count += records_[i].pair_count();
  }
  first[records_.size()] = count;
  std::vector<RulePair> pairs;
  pairs.reserve(count);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const PairRecord& r = records_[i];
    for (std::uint32_t level = 0; level < r.pair_count(); ++level) {
      pairs.push_back(RulePair{Pair(this, static_cast<std::uint32_t>(i), level).rule(), r.start,
                               r.end, first[r.subtree_end]});
    }
  }
  return pairs;
}

std::string SyntaxFailure::render() const {
  std::string message_text;
  if (message) {
    message_text = *message;
  } else {
    message_text = "expected ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i > 0) {
        if (expected.size() == 2) {
          message_text += " or ";
        } else {
          message_text += i + 1 == expected.size() ? ", or " : ", ";
        }
      }
      message_text += rule_name(expected[i]);
    }
  }
  std::string l = std::to_string(line);
  std::string s(l.size(), ' ');
  std::string underline;
  std::uint32_t chars = 0;
  for (std::size_t i = 0; i < line_text.size() && chars + 1 < column; ++i) {
    unsigned char c = static_cast<unsigned char>(line_text[i]);
    if (is_continuation_byte(c)) continue;
    underline += c == '\t' ? '\t' : ' ';
    ++chars;
  }
  underline += "^---";
  // Built in place: the line may be the whole of a long text.
  std::string head = s + "--> " + l + ":" + std::to_string(column) + "\n" + s + " |\n" + l + " | ";
  std::string tail = "\n" + s + " | " + underline + "\n" + s + " |\n" + s + " = " + message_text;
  std::string out;
  out.reserve(head.size() + line_text.size() + tail.size());
  out += head;
  out += line_text;
  out += tail;
  return out;
}

std::variant<PairList, SyntaxFailure> CypherParser::parse(Rule start, std::string_view text) {
  return detail::parse_with_options(start, text, detail::RunOptions{});
}

}  // namespace quarlen::parser
