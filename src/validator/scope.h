#pragma once

// The variables the semantic pass sees at each point of a query: a stack of frames, one for each
// query part, projection, subquery and its branches, and scoped variable. A frame holds what is
// bound in it and says what it sees of the frames below it. Nothing is copied when a frame is
// opened: a name is looked up through the frames' links, and closing a frame costs what was bound
// or changed while it was open.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "seeded_hash.h"

namespace quarlen::validator {

class Scope {
 public:
  // The labels (node) or types (relationship) a variable is known to carry, in written order;
  // other kinds of variable have an empty list.
  using Names = std::vector<std::string>;

  enum class Sees {
    Everything,  // what the frame below sees, under what this frame binds
    Nothing,     // only what this frame binds (the items a projection passes on, say)
  };

  // Starts with one frame that sees nothing.
  Scope();

  // The number of open frames; close_to takes it back to such a number.
  std::size_t depth() const { return frames_.size(); }
  void open(Sees sees);
  // Opens a frame that sees what the frame at `depth` - 1 sees (a depth returned earlier), and
  // none of the frames opened after that one: a view of an earlier scope from inside a later one.
  void open_view(std::size_t depth);
  // Changes what the top frame sees of the frames below it.
  void set_sees(Sees sees);
  // Closes frames until `depth` are open, undoing everything bound or changed in them.
  void close_to(std::size_t depth);

  // The list of a variable seen from the top frame (its bare name), or null when it is not bound
  // there. Valid until the next change to the scope.
  const Names* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // Every variable seen from the top frame, with its list (in no particular order).
  std::vector<std::pair<std::string, Names>> visible() const;
  // The variables bound or changed in the frames opened at `depth` and after it (a name may
  // repeat).
  std::vector<std::string_view> changed_since(std::size_t depth) const;

  // Adds the `names` a variable does not carry yet, binding it when it is not bound.
  void merge(std::string_view name, const Names& names);
  // Binds a variable in the top frame to `names`, hiding what it was bound to: a new binding.
  void bind(std::string_view name, Names names);

  // Which binding a variable seen from the top frame is, or -1 when it is not bound. A variable
  // passed on under its own name (bind with `carried`) is the binding it was; one bound afresh is
  // another. Stable while the frame that made it is open.
  using Binding = std::int32_t;
  Binding binding(std::string_view name) const;
  // Binds like bind, but as the binding `carried` (from binding()) passed on; -1 binds afresh.
  void bind(std::string_view name, Names names, Binding carried);

 private:
  struct Frame {
    std::uint32_t first_entry;
    std::uint32_t first_change;
    // Frames run_start..this one are all seen from this one; below run_start it sees what the
    // frame `through` sees (none: nothing). `floor` is the lowest frame it sees at all.
    std::uint32_t run_start;
    std::int32_t through;
    std::uint32_t floor;
  };
  using Heads = std::unordered_map<std::string, std::int32_t, SeededHash, std::equal_to<>>;
  struct Entry {
    Names names;
    std::uint32_t frame;
    std::int32_t hidden;  // the entry of the same name this one hides; -1 for none
    Heads::value_type* head;
    Binding origin;  // the entry that made the binding this one passes on (itself, if fresh)
  };
  // A list of an entry of a lower frame that grew while this frame was open.
  struct Growth {
    std::uint32_t entry;
    std::size_t size;  // before
  };

  void push(std::int32_t sees_through, bool contiguous);
  bool sees(std::uint32_t frame) const;
  // The entry of `head`'s name seen from the top frame, or -1.
  std::int32_t entry_seen(Heads::const_iterator head) const;
  // The same, from a name's entry `latest` and the ones it hides.
  std::int32_t entry_seen(std::int32_t latest) const;
  // Binds `name` in the top frame; `head` is its place in heads_, or the end.
  void add_entry(Heads::iterator head, std::string_view name, Names names, Binding carried);

  std::vector<Frame> frames_;
  std::vector<Entry> entries_;
  std::vector<Growth> growths_;
  Heads heads_;  // name -> its most recent entry, -1 for none
};

}  // namespace quarlen::validator
