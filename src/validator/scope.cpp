/*
 * Keeps variables as a stack of frames over one shared entry list. Each entry links to the entry
 * of the same name it hides, and heads_ points each name at its latest entry, so a lookup walks
 * that chain and keeps the first entry whose frame the top frame sees through the run_start and
 * through links. Bindings append entries, or merge and pass_on change one in place; when a lower
 * frame's list grows, growths_ notes it so close can shrink it back. Frames must close newest
 * first, since close cuts entries_ and growths_ back to the sizes each frame noted when it opened.
 */
#include "validator/scope.h"

#include <algorithm>
#include <utility>

#include "parser/name_forms.h"

namespace quarlen::validator {

Scope::Scope() {
  // Most queries stay within these; they grow as needed.
  frames_.reserve(16);
  entries_.reserve(16);
  // The base frame sees through nothing, so its run_start and floor are both 0.
  push(-1, false);
}

void Scope::push(std::int32_t sees_through, bool contiguous) {
  const auto here = static_cast<std::uint32_t>(frames_.size());
  // Fields in order are first_entry, first_change, run_start, through and floor; by default the
  // frame sees itself alone, then whatever `sees_through` sees.
  Frame frame{static_cast<std::uint32_t>(entries_.size()),
              static_cast<std::uint32_t>(growths_.size()), here, sees_through, here};
  // A contiguous frame extends the run below it: if frames 0 to 2 form one run, a push makes frame
  // 3 with run_start 0, and frame 3 sees frames 0 to 3.
  if (contiguous) {
    const Frame& below = frames_.back();
    frame.run_start = below.run_start;
    frame.through = below.through;
    frame.floor = below.floor;
  } else if (sees_through >= 0) {
    // Frames between `sees_through` and this one are skipped, so the lowest frame seen is that
    // frame's floor.
    frame.floor = frames_[static_cast<std::size_t>(sees_through)].floor;
  }
  frames_.push_back(frame);
}

Scope::Mark Scope::open(Sees sees) {
  const Mark mark = frames_.size();
  push(-1, sees == Sees::Everything);
  return mark;
}

Scope::Mark Scope::open_view(Mark mark) {
  const Mark here = frames_.size();
  // With frames 0 to 4 open and mark 2, the new frame 5 sees itself and, through frame 1, what
  // frame 1 sees, but never frames 2 to 4.
  push(static_cast<std::int32_t>(mark) - 1, false);
  return here;
}

void Scope::set_sees(Sees sees) {
  Frame& top = frames_.back();
  const auto here = static_cast<std::uint32_t>(frames_.size() - 1);
  if (sees == Sees::Everything) {
    // Needs a frame below the top one, so it is never used while only the base frame is open.
    const Frame& below = frames_[here - 1];
    top.run_start = below.run_start;
    top.through = below.through;
    top.floor = below.floor;
  } else {
    top.run_start = here;
    // Seeing nothing still keeps the innermost single query's outside frame, so an expression's
    // subquery keeps its enclosing scope after a WITH.
    const std::int32_t outside = outsides_.empty() ? -1 : outsides_.back();
    top.through = outside;
    top.floor = outside < 0 ? here : frames_[static_cast<std::size_t>(outside)].floor;
  }
}

Scope::Mark Scope::open_single_query(Query query) {
  const Mark mark = open(query == Query::TopLevel ? Sees::Nothing : Sees::Everything);
  // Only an expression's subquery records an outside: the frame just below its own single-query
  // frame.
  outsides_.push_back(query == Query::Expression ? static_cast<std::int32_t>(mark) - 1 : -1);
  return mark;
}

void Scope::close_single_query(Mark mark) {
  outsides_.pop_back();
  close(mark);
}

Scope::Mark Scope::open_scoped() {
  return open(Sees::Everything);
}

Scope::Mark Scope::open_projection() {
  return open(Sees::Everything);
}

void Scope::pass_projection_on() {
  set_sees(Sees::Nothing);
}

Scope::Mark Scope::open_projected_only(Mark projection, const NamedLists& aliased) {
  set_sees(Sees::Nothing);
  const Mark view = open(Sees::Everything);
  for (const auto& [name, names] : aliased) {
    // Not where the projection's frame binds the name, which hides what is seen below it.
    const std::int32_t k = entry_seen(heads_.find(name));
    // `view` is the new frame's index, so frame + 1 == view means the seen entry sits in the
    // projection frame itself.
    if (k >= 0 && entries_[static_cast<std::size_t>(k)].frame + 1 == view) continue;
    bind(name, names);
  }
  projections_seen_from_items_.push_back(projection);
  return view;
}

void Scope::close_projected_only(Mark view) {
  projections_seen_from_items_.pop_back();
  close(view);
  set_sees(Sees::Everything);
}

Scope::Mark Scope::open_item_view() {
  return open_view(projections_seen_from_items_.back());
}

Scope::CallImports Scope::open_call() const {
  CallImports call;
  call.below = frames_.size();
  return call;
}

void Scope::import(CallImports& call, std::string_view name) {
  // Seen from where the scope stood before the subquery: the binding the branch imported.
  const auto outside = static_cast<std::uint32_t>(call.below - 1);
  auto head = heads_.find(name);
  if (head == heads_.end()) return;
  const std::int32_t outer = entry_seen(head->second, outside);
  if (outer < 0) return;
  const std::int32_t k = entry_seen(head);
  if (k < 0) return;
  const Entry& now = entries_[static_cast<std::size_t>(k)];
  // The same origin means the branch passed the outer binding on rather than binding the name
  // afresh.
  if (now.origin != entries_[static_cast<std::size_t>(outer)].origin) return;
  CallImports::Import& imported = call.imports[std::string(name)];
  // Left behind for good when an earlier branch did not import it or ended with other names;
  // counted once per branch.
  if (imported.importing_branches != call.ended_branches) return;
  // The first branch fixes the list; a later branch with a different list leaves the count one
  // short, so the name drops out for good.
  if (call.ended_branches == 0) {
    imported.names = now.names;
  } else if (!same_names(imported.names, now.names)) {
    return;
  }
  ++imported.importing_branches;
}

void Scope::import_changed(CallImports& call) {
  // A name may appear twice in changed_since; the once-per-branch guard in import ignores the
  // repeat.
  for (std::string_view name : changed_since(call.below)) import(call, name);
}

void Scope::end_branch(CallImports& call) {
  ++call.ended_branches;
}

void Scope::close_call(CallImports& call) {
  for (auto& [name, imported] : call.imports) {
    // Kept only when every branch imported it and the name is still seen; it is passed on as the
    // outer binding it already is, now with the branches' list.
    if (imported.importing_branches == call.ended_branches && contains(name)) {
      pass_on(name, std::move(imported.names), binding(name));
    }
  }
}

void Scope::PartBindings::column(std::string_view name) {
  // Records are appended in clause order, which the binary search in bind_column relies on.
  by_name_[std::string(name)].push_back(Binding{clause_, Binding::Column, nullptr});
}

void Scope::bind_column(const PartBindings& part, std::size_t clause, std::string_view name,
                        Names names) {
  if (auto it = part.by_name_.find(name); it != part.by_name_.end()) {
    using Binding = PartBindings::Binding;
    const std::vector<Binding>& made = it->second;
    // Finds the first record after the CALL's clause. For example, with Merge at 1, Fresh at 2,
    // Merge at 3, Column at 4 and clause 0, the names gain clause 1's labels, are cleared at 2,
    // gain clause 3's labels, and the walk stops at 4.
    auto later = std::upper_bound(made.begin(), made.end(), clause,
                                  [](std::size_t at, const Binding& b) { return at < b.clause; });
    for (; later != made.end() && later->kind != Binding::Column; ++later) {
      if (later->kind == Binding::Fresh) {
        names.clear();
        continue;
      }
      // For a Merge record, this is the list merge was given, read through the pointer it kept.
      for (const std::string& n : *later->names) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& listed) { return parser::same_name(listed, n); })) {
          names.push_back(n);
        }
      }
    }
  }
  bind(name, std::move(names));
}

void Scope::close(Mark mark) {
  while (frames_.size() > mark) {
    const Frame& frame = frames_.back();
    // Growths are undone newest first, so a list that grew twice ends at its oldest size.
    for (std::size_t k = growths_.size(); k > frame.first_change; --k) {
      const Growth& g = growths_[k - 1];
      entries_[g.entry].names.resize(g.size);
    }
    growths_.resize(frame.first_change);
    for (std::size_t k = entries_.size(); k > frame.first_entry; --k) {
      // A name stays in heads_ (with -1 once nothing binds it), so binding it again is cheap.
      Entry& e = entries_[k - 1];
      // Restoring each hidden link, newest entry first, brings every head back to what it pointed
      // at before the frame opened.
      e.head->second = e.hidden;
    }
    entries_.resize(frame.first_entry);
    frames_.pop_back();
  }
}

bool Scope::sees(std::uint32_t frame, std::uint32_t from) const {
  for (std::uint32_t at = from;;) {
    const Frame& f = frames_[at];
    // Seen when it lies in the run that ends at `at`; otherwise the walk follows through until it
    // reaches a frame that has none.
    if (frame >= f.run_start && frame <= at) return true;
    if (f.through < 0) return false;
    at = static_cast<std::uint32_t>(f.through);
  }
}

std::int32_t Scope::entry_seen(Heads::const_iterator head) const {
  return head == heads_.end()
             ? -1
             : entry_seen(head->second, static_cast<std::uint32_t>(frames_.size() - 1));
}

std::int32_t Scope::entry_seen(std::int32_t latest, std::uint32_t from) const {
  const std::uint32_t floor = frames_[from].floor;
  for (std::int32_t k = latest; k >= 0;) {
    const Entry& e = entries_[static_cast<std::size_t>(k)];
    // Frames never rise along a hidden chain, so once an entry is below the floor, no later one in
    // the chain can be seen.
    if (e.frame < floor) return -1;
    if (sees(e.frame, from)) return k;
    k = e.hidden;
  }
  return -1;
}

const Scope::Names* Scope::find(std::string_view name) const {
  const std::int32_t k = entry_seen(heads_.find(name));
  return k < 0 ? nullptr : &entries_[static_cast<std::size_t>(k)].names;
}

Scope::NamedLists Scope::bound_in_branch(const CallImports& call) const {
  NamedLists columns;
  // No branch frame is open above `below`, so the branch has bound nothing.
  if (call.below >= frames_.size()) return columns;
  const auto top = static_cast<std::uint32_t>(frames_.size() - 1);
  const auto own = static_cast<std::int32_t>(frames_[call.below].first_entry);
  for (std::size_t k = static_cast<std::size_t>(own); k < entries_.size(); ++k) {
    const Entry& e = entries_[k];
    // Of a name's entries, the one seen; passed on from outside the subquery, it is imported.
    if (e.origin >= own && entry_seen(e.head->second, top) == static_cast<std::int32_t>(k)) {
      columns.emplace_back(e.head->first, e.names);
    }
  }
  return columns;
}

std::vector<std::string_view> Scope::changed_since(Mark mark) const {
  std::vector<std::string_view> names;
  if (mark >= frames_.size()) return names;
  const Frame& from = frames_[mark];
  for (std::size_t k = from.first_entry; k < entries_.size(); ++k) {
    names.emplace_back(entries_[k].head->first);
  }
  for (std::size_t k = from.first_change; k < growths_.size(); ++k) {
    names.emplace_back(entries_[growths_[k].entry].head->first);
  }
  return names;
}

void Scope::add_entry(Heads::iterator head, std::string_view name, Names names, Binding carried) {
  // Heads are unordered_map nodes, and their addresses survive rehashing, so Entry::head stays
  // valid; no name is ever erased from heads_.
  if (head == heads_.end()) head = heads_.emplace(std::string(name), -1).first;
  const auto here = static_cast<std::uint32_t>(frames_.size() - 1);
  const auto k = static_cast<std::int32_t>(entries_.size());
  entries_.push_back(
      Entry{std::move(names), here, head->second, &*head, carried < 0 ? k : carried});
  head->second = k;
}

void Scope::merge(std::string_view name, const Names& names) {
  // The record is made before any change and keeps a pointer to the caller's list.
  if (recording_ != nullptr) {
    recording_->by_name_[std::string(name)].push_back(
        PartBindings::Binding{recording_->clause_, PartBindings::Binding::Merge, &names});
  }
  auto head = heads_.find(name);
  const std::int32_t k = entry_seen(head);
  if (k < 0) {
    add_entry(head, name, names, -1);
    return;
  }
  Entry& e = entries_[static_cast<std::size_t>(k)];
  Names& list = e.names;
  const std::size_t before = list.size();
  for (const std::string& n : names) {
    if (std::none_of(list.begin(), list.end(),
                     [&](const std::string& listed) { return parser::same_name(listed, n); })) {
      list.push_back(n);
    }
  }
  // A top-frame entry needs no note, because closing that frame drops the entry whole.
  if (list.size() != before && e.frame != frames_.size() - 1) {
    growths_.push_back(Growth{static_cast<std::uint32_t>(k), before});
  }
}

void Scope::bind(std::string_view name, Names names) {
  if (recording_ != nullptr) {
    recording_->by_name_[std::string(name)].push_back(
        PartBindings::Binding{recording_->clause_, PartBindings::Binding::Fresh, nullptr});
  }
  pass_on(name, std::move(names), -1);
}

void Scope::pass_on(std::string_view name, Names names, Binding carried) {
  auto head = heads_.find(name);
  const std::int32_t k = entry_seen(head);
  // If the top frame already binds the name, the entry is replaced in place rather than hidden by
  // a second entry.
  if (k >= 0 && entries_[static_cast<std::size_t>(k)].frame == frames_.size() - 1) {
    Entry& e = entries_[static_cast<std::size_t>(k)];
    e.names = std::move(names);
    // A fresh binding (carried -1) becomes its own origin, k.
    e.origin = carried < 0 ? k : carried;
  } else {
    add_entry(head, name, std::move(names), carried);
  }
}

Scope::Binding Scope::binding(std::string_view name) const {
  const std::int32_t k = entry_seen(heads_.find(name));
  return k < 0 ? -1 : entries_[static_cast<std::size_t>(k)].origin;
}

bool same_names(const Scope::Names& a, const Scope::Names& b) {
  auto bare = [](const Scope::Names& list) {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const std::string& n : list) names.emplace_back(parser::BareName(n).view());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  };
  // Equal lists answer at once; otherwise the sorted, deduplicated bare forms are compared, so [A,
  // B, A] and [B, A] match.
  return a == b || bare(a) == bare(b);
}

}  // namespace quarlen::validator
