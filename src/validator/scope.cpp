#include "validator/scope.h"

#include <algorithm>
#include <utility>

#include "parser/name_forms.h"

namespace quarlen::validator {

Scope::Scope() {
  // Most queries stay within these; they grow as needed.
  frames_.reserve(16);
  entries_.reserve(16);
  push(-1, false);
}

void Scope::push(std::int32_t sees_through, bool contiguous) {
  const auto here = static_cast<std::uint32_t>(frames_.size());
  Frame frame{static_cast<std::uint32_t>(entries_.size()),
              static_cast<std::uint32_t>(growths_.size()), here, sees_through, here};
  if (contiguous) {
    const Frame& below = frames_.back();
    frame.run_start = below.run_start;
    frame.through = below.through;
    frame.floor = below.floor;
  } else if (sees_through >= 0) {
    frame.floor = frames_[static_cast<std::size_t>(sees_through)].floor;
  }
  frames_.push_back(frame);
}

void Scope::open(Sees sees) {
  push(-1, sees == Sees::Everything);
}

void Scope::open_view(std::size_t depth) {
  push(static_cast<std::int32_t>(depth) - 1, false);
}

void Scope::set_sees(Sees sees) {
  Frame& top = frames_.back();
  const auto here = static_cast<std::uint32_t>(frames_.size() - 1);
  if (sees == Sees::Everything) {
    const Frame& below = frames_[here - 1];
    top.run_start = below.run_start;
    top.through = below.through;
    top.floor = below.floor;
  } else {
    top.run_start = here;
    top.through = -1;
    top.floor = here;
  }
}

void Scope::close_to(std::size_t depth) {
  while (frames_.size() > depth) {
    const Frame& frame = frames_.back();
    for (std::size_t k = growths_.size(); k > frame.first_change; --k) {
      const Growth& g = growths_[k - 1];
      entries_[g.entry].names.resize(g.size);
    }
    growths_.resize(frame.first_change);
    for (std::size_t k = entries_.size(); k > frame.first_entry; --k) {
      // A name stays in heads_ (with -1 once nothing binds it), so binding it again is cheap.
      Entry& e = entries_[k - 1];
      e.head->second = e.hidden;
    }
    entries_.resize(frame.first_entry);
    frames_.pop_back();
  }
}

bool Scope::sees(std::uint32_t frame) const {
  auto at = static_cast<std::uint32_t>(frames_.size() - 1);
  for (;;) {
    const Frame& f = frames_[at];
    if (frame >= f.run_start && frame <= at) return true;
    if (f.through < 0) return false;
    at = static_cast<std::uint32_t>(f.through);
  }
}

std::int32_t Scope::entry_seen(Heads::const_iterator head) const {
  return head == heads_.end() ? -1 : entry_seen(head->second);
}

std::int32_t Scope::entry_seen(std::int32_t latest) const {
  const std::uint32_t floor = frames_.back().floor;
  for (std::int32_t k = latest; k >= 0;) {
    const Entry& e = entries_[static_cast<std::size_t>(k)];
    if (e.frame < floor) return -1;
    if (sees(e.frame)) return k;
    k = e.hidden;
  }
  return -1;
}

const Scope::Names* Scope::find(std::string_view name) const {
  const std::int32_t k = entry_seen(heads_.find(name));
  return k < 0 ? nullptr : &entries_[static_cast<std::size_t>(k)].names;
}

std::vector<std::pair<std::string, Scope::Names>> Scope::visible() const {
  // Only the entries from the lowest frame seen on can be seen; of a name's, the one it finds.
  std::vector<std::pair<std::string, Names>> all;
  const Frame& lowest = frames_[frames_.back().floor];
  for (std::size_t k = lowest.first_entry; k < entries_.size(); ++k) {
    const Entry& e = entries_[k];
    if (entry_seen(e.head->second) == static_cast<std::int32_t>(k)) {
      all.emplace_back(e.head->first, e.names);
    }
  }
  return all;
}

std::vector<std::string_view> Scope::changed_since(std::size_t depth) const {
  std::vector<std::string_view> names;
  if (depth >= frames_.size()) return names;
  const Frame& from = frames_[depth];
  for (std::size_t k = from.first_entry; k < entries_.size(); ++k) {
    names.emplace_back(entries_[k].head->first);
  }
  for (std::size_t k = from.first_change; k < growths_.size(); ++k) {
    names.emplace_back(entries_[growths_[k].entry].head->first);
  }
  return names;
}

void Scope::add_entry(Heads::iterator head, std::string_view name, Names names, Binding carried) {
  if (head == heads_.end()) head = heads_.emplace(std::string(name), -1).first;
  const auto here = static_cast<std::uint32_t>(frames_.size() - 1);
  const auto k = static_cast<std::int32_t>(entries_.size());
  entries_.push_back(
      Entry{std::move(names), here, head->second, &*head, carried < 0 ? k : carried});
  head->second = k;
}

void Scope::merge(std::string_view name, const Names& names) {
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
  if (list.size() != before && e.frame != frames_.size() - 1) {
    growths_.push_back(Growth{static_cast<std::uint32_t>(k), before});
  }
}

void Scope::bind(std::string_view name, Names names) {
  bind(name, std::move(names), -1);
}

void Scope::bind(std::string_view name, Names names, Binding carried) {
  auto head = heads_.find(name);
  const std::int32_t k = entry_seen(head);
  if (k >= 0 && entries_[static_cast<std::size_t>(k)].frame == frames_.size() - 1) {
    Entry& e = entries_[static_cast<std::size_t>(k)];
    e.names = std::move(names);
    e.origin = carried < 0 ? k : carried;
  } else {
    add_entry(head, name, std::move(names), carried);
  }
}

Scope::Binding Scope::binding(std::string_view name) const {
  const std::int32_t k = entry_seen(heads_.find(name));
  return k < 0 ? -1 : entries_[static_cast<std::size_t>(k)].origin;
}

}  // namespace quarlen::validator
