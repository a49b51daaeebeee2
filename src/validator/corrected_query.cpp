// The corrected query: each suggestion renames the written name at the place its finding reports,
// and nowhere else. A place is the name's own pair (a label or type after its colon, a property
// key after its dot) or, for a key of an inline property map, that map's writings of the key.
// String literals, comments, longer names, map literals of expressions and names the checks did
// not report are never touched.

#include <algorithm>
#include <cstdint>
#include <utility>

#include "parser/name_forms.h"
#include "parser/recognizer.h"
#include "validator/validate.h"

namespace quarlen::validator {

namespace {

using parser::quoted_name;
using parser::Rule;

// The rule of the pair that a finding's suggestion renames; none for a code whose suggestions
// rename nothing. Which code renames which kind of name is a column of diagnostics.def.
std::optional<Rule> renamed_rule(DiagnosticCode code) {
  switch (code_renames(code)) {
    case RenamedName::None:
      return std::nullopt;
    case RenamedName::Label:
      return Rule::label_name;
    case RenamedName::RelType:
      return Rule::rel_type_name;
    case RenamedName::PropertyKey:
      return Rule::property_key_name;
  }
  return std::nullopt;
}

// One place to rename: a written name, as written, and what it becomes, as written.
struct Rename {
  Rule rule;
  SuggestionPlace place;
  std::string_view from;
  std::string to;

  // Orders renames by place; a map's keys are places of their own.
  static bool before(const Rename& a, const Rename& b) {
    if (a.place.start != b.place.start) return a.place.start < b.place.start;
    if (a.place.map_key != b.place.map_key) return a.place.map_key < b.place.map_key;
    if (a.rule != b.rule) return a.rule < b.rule;
    return a.place.map_key && a.from < b.from;
  }
  bool same_place(const Rename& other) const {
    return !before(*this, other) && !before(other, *this);
  }
};

// A suggestion as a rename. For labels and types both texts begin with the colon, which stays in
// the query; a suggestion without it, or without a place, renames nothing. The replacement is a
// bare schema name: the query gets its written form, backticks where it needs them, so that it
// still parses.
std::optional<Rename> rename_of(Rule rule, const Suggestion& suggestion) {
  if (!suggestion.place) return std::nullopt;
  std::string_view from = suggestion.original;
  std::string_view to = suggestion.replacement;
  if (rule != Rule::property_key_name) {
    if (!from.starts_with(':') || !to.starts_with(':')) return std::nullopt;
    from.remove_prefix(1);
    to.remove_prefix(1);
  }
  return Rename{rule, *suggestion.place, from, quoted_name(to)};
}

// A stretch of the query to replace.
struct Edit {
  std::uint32_t start;
  std::uint32_t end;
  const std::string* text;
};

}  // namespace

std::optional<std::string> corrected_query(const parser::PairList& parsed,
                                           const std::vector<ValidationDiagnostic>& diagnostics,
                                           std::vector<parser::Rewritten>* rewritten) {
  std::vector<Rename> renames;
  bool any_error = false;
  for (const ValidationDiagnostic& d : diagnostics) {
    if (d.severity != Severity::Error) continue;
    any_error = true;
    if (!d.suggestion) return std::nullopt;
    std::optional<Rule> rule = renamed_rule(d.code);
    std::optional<Rename> rename = rule ? rename_of(*rule, *d.suggestion) : std::nullopt;
    if (rename) renames.push_back(std::move(*rename));
  }
  if (!any_error) return std::nullopt;

  // One rename per place. Findings that rename one place differently cancel each other: the
  // place keeps its name, since either choice would trade one finding there for another.
  std::stable_sort(renames.begin(), renames.end(), Rename::before);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < renames.size();) {
    std::size_t j = i + 1;
    bool agree = true;
    for (; j < renames.size() && renames[j].same_place(renames[i]); ++j) {
      agree = agree && renames[j].from == renames[i].from && renames[j].to == renames[i].to;
    }
    if (agree) {
      if (kept != i) renames[kept] = std::move(renames[i]);
      ++kept;
    }
    i = j;
  }
  renames.resize(kept);

  // The renames come in text order now, as do the pairs, so each rename's place is found without
  // walking the pairs before it. A name's place is its own pair, which must still show the name
  // the finding quotes; a map key's place is the map literal, whose own keys (not those of maps in
  // its values) are renamed where they are written as the finding quotes them.
  std::string_view query = parsed.source();
  std::vector<Edit> edits;
  for (auto next = renames.begin(); next != renames.end();) {
    const std::uint32_t start = next->place.start;
    auto last = next;
    while (last != renames.end() && last->place.start == start) ++last;
    for (parser::Pair pair : parsed.all_from(start)) {
      if (pair.start() != start) break;
      const Rule rule = pair.rule();
      const bool map = rule == Rule::map_literal;
      if (!map && rule != Rule::label_name && rule != Rule::rel_type_name &&
          rule != Rule::property_key_name) {
        continue;
      }
      for (auto r = next; r != last; ++r) {
        if (r->place.map_key != map) continue;
        if (!map) {
          if (r->rule == rule && pair.text() == r->from) {
            edits.push_back(Edit{pair.start(), pair.end(), &r->to});
          }
          continue;
        }
        for (parser::Pair entry : pair.inner()) {
          if (entry.rule() != Rule::property_key_value_pair) continue;
          std::optional<parser::Pair> key = entry.inner().peek();
          if (key && key->rule() == Rule::property_key_name && key->text() == r->from) {
            edits.push_back(Edit{key->start(), key->end(), &r->to});
          }
        }
      }
    }
    next = last;
  }
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.start < b.start; });

  std::string text;
  text.reserve(query.size());
  std::size_t copied = 0;
  for (const Edit& edit : edits) {
    if (edit.start < copied) continue;  // a pair two places name: renamed once
    text.append(query.substr(copied, edit.start - copied));
    const std::size_t new_start = text.size();
    text.append(*edit.text);
    if (rewritten != nullptr) {
      rewritten->push_back(parser::Rewritten{edit.start, edit.end,
                                             static_cast<std::uint32_t>(new_start),
                                             static_cast<std::uint32_t>(text.size())});
    }
    copied = edit.end;
  }
  text.append(query.substr(copied));
  return text;
}

}  // namespace quarlen::validator
