#pragma once

// The variables the semantic pass sees at each point of a query: a stack of frames, each opened
// for one thing the query holds (a UNION branch, a projection, a view after a projection, a
// scoped variable, a CALL subquery's branches). A frame holds what is bound in it and sees what
// the kind of frame it is sees of the frames below it; the walk asks for a frame by that kind and
// never says which frames are seen. Nothing is copied when a frame is opened: a name is looked up
// through the frames' links, and closing a frame costs what was bound or changed while it was
// open.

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
  // Names with their lists, in the order a projection or a subquery gives them.
  using NamedLists = std::vector<std::pair<std::string, Names>>;
  // Where the scope stands, as an open_ operation returns it; close takes the scope back there.
  using Mark = std::size_t;

  // Starts with one frame that sees nothing: that of the query's first single query.
  Scope();

  // Closes every frame opened since `mark`, undoing everything bound or changed in them.
  void close(Mark mark);

  // ---- Frames, by what they are.

  // A single query of a regular query, other than the top level's first (which runs in the frame
  // the scope starts with). A UNION branch at top level sees nothing below it; a single query of
  // a CALL subquery, or of a COUNT or COLLECT subquery (an expression's), sees what the subquery
  // sees. In an expression's subquery that stays so through every WITH: what a WITH passes on is
  // seen over the enclosing scope, not alone.
  enum class Query { TopLevel, Call, Expression };
  Mark open_single_query(Query query);
  void close_single_query(Mark mark);

  // What a scoped variable (of a comprehension, a quantifier, REDUCE or FOREACH) or a pattern read
  // inside an expression binds: its frame sees the whole scope, and what is bound in it is gone
  // once it closes.
  Mark open_scoped();

  // A projection (RETURN or WITH) lays its projected names over the scope in a frame of its own,
  // which sees everything below it.
  Mark open_projection();
  // After a WITH, the clauses that follow see its projected names alone (over the enclosing scope,
  // in an expression's subquery): the projection's frame, on top, stops seeing the frames below
  // it.
  void pass_projection_on();

  // The ORDER BY or WHERE of an aggregating or DISTINCT projection, whose frame (opened at
  // `projection`) is on top: it sees the projected names, the variables in `aliased` (bound ones
  // an item projects under an alias) under their own names where no item projects that name, and
  // what was bound before the projection only inside a part written as one of its items, which
  // the walk checks in an item view (in an expression's subquery, over the enclosing scope, as
  // after a WITH). Closed with close_projected_only.
  Mark open_projected_only(Mark projection, const NamedLists& aliased);
  void close_projected_only(Mark view);
  // A view of the scope before the projection of the innermost open_projected_only.
  Mark open_item_view();

  // ---- CALL subqueries.

  // What a CALL subquery's branches import. Each branch runs in a single query frame of its own
  // (Query::Call); before that frame closes, the walk tells what the branch imports, then
  // ends the branch. Once the subquery is done, an imported variable keeps the list its branches
  // end it with when every branch imports it, still names at its end the binding it imported
  // (not one bound afresh under its name) and ends it with the same names.
  class CallImports {
   private:
    friend class Scope;
    struct Import {
      Names names;
      // How many branches, from the first on, import it with `names`: it is still in the running
      // while this equals the number of branches ended before.
      std::size_t importing_branches = 0;
    };
    Mark below = 0;  // where the scope stood before the subquery
    std::unordered_map<std::string, Import, SeededHash, std::equal_to<>> imports;
    std::size_t ended_branches = 0;
  };
  CallImports open_call() const;
  // The branch that runs now imports `name`: its leading WITH passes it on under its own name.
  void import(CallImports& call, std::string_view name);
  // The branch imports every variable it bound or changed (its leading WITH is WITH *).
  void import_changed(CallImports& call);
  void end_branch(CallImports& call);
  // The columns of the running branch's RETURN *: the variables it binds itself that are seen from
  // the top frame, with their lists. An outer variable, imported or not, is none of them. Costs
  // what the branch bound.
  NamedLists bound_in_branch(const CallImports& call) const;
  // After the last branch, with the scope back where it stood before the subquery: binds every
  // imported variable that keeps its list, as the same binding.
  void close_call(CallImports& call);

  // ---- A query part's bindings.

  // The bindings of a query part are all made before its clauses are checked, and a CALL
  // subquery's columns are bound where the CALL stands, over them: a pattern after the CALL adds
  // its labels to a column, up to a later CALL that returns the same name. So while the clauses of
  // a part with such a CALL are collected, the scope notes there each binding they make, clause by
  // clause (its reading clauses, then its updating clauses).
  class PartBindings {
   public:
    // Collection moves on to the next clause.
    void next_clause() { ++clause_; }
    // The CALL subquery of the clause collected now returns `name` (its bare name).
    void column(std::string_view name);

   private:
    friend class Scope;
    struct Binding {
      std::size_t clause;
      enum Kind { Merge, Fresh, Column } kind;
      const Names* names;  // for Merge: what merge was given, which must outlive this record
    };
    std::unordered_map<std::string, std::vector<Binding>, SeededHash, std::equal_to<>> by_name_;
    std::size_t clause_ = 0;
  };
  // While `part` is set, merge and the fresh bind note what they do there; null stops it.
  void record(PartBindings* part) { recording_ = part; }
  // Binds the column `name` of the CALL that is clause `clause` of the part `part` noted, with
  // `names` as the clauses after the CALL leave them.
  void bind_column(const PartBindings& part, std::size_t clause, std::string_view name,
                   Names names);

  // ---- Variables.

  // The list of a variable seen from the top frame (its bare name), or null when it is not bound
  // there. Valid until the next change to the scope.
  const Names* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // Adds the `names` a variable does not carry yet, binding it when it is not bound.
  void merge(std::string_view name, const Names& names);
  // Binds a variable in the top frame to `names`, hiding what it was bound to: a new binding.
  void bind(std::string_view name, Names names);

  // Which binding a variable seen from the top frame is, or -1 when it is not bound. A variable
  // passed on under its own name (pass_on) is the binding it was; one bound afresh is another.
  // Stable while the frame that made it is open.
  using Binding = std::int32_t;
  Binding binding(std::string_view name) const;
  // Binds like bind, but as the binding `carried` (from binding()) passed on; -1 binds afresh.
  void pass_on(std::string_view name, Names names, Binding carried);

 private:
  enum class Sees {
    Everything,  // what the frame below sees, under what this frame binds
    Nothing,     // only what this frame binds
  };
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

  Mark open(Sees sees);
  // Opens a frame that sees what the frame at `mark` - 1 sees, and none of the frames opened
  // after that one: a view of an earlier scope from inside a later one.
  Mark open_view(Mark mark);
  // Changes what the top frame sees of the frames below it.
  void set_sees(Sees sees);
  void push(std::int32_t sees_through, bool contiguous);
  // Whether the frame `from` sees the frame `frame`.
  bool sees(std::uint32_t frame, std::uint32_t from) const;
  // The entry of `head`'s name seen from the top frame, or -1.
  std::int32_t entry_seen(Heads::const_iterator head) const;
  // The entry seen from the frame `from`, of a name's entry `latest` and the ones it hides.
  std::int32_t entry_seen(std::int32_t latest, std::uint32_t from) const;
  // Binds `name` in the top frame; `head` is its place in heads_, or the end.
  void add_entry(Heads::iterator head, std::string_view name, Names names, Binding carried);
  // The variables bound or changed in the frames opened at `mark` and after it (a name may
  // repeat).
  std::vector<std::string_view> changed_since(Mark mark) const;

  std::vector<Frame> frames_;
  std::vector<Entry> entries_;
  std::vector<Growth> growths_;
  Heads heads_;  // name -> its most recent entry, -1 for none
  // For each open single query frame, innermost last: the frame whose view a projection's frame
  // there keeps when it stops seeing the frames below it (the enclosing scope of an expression's
  // subquery), or -1.
  std::vector<std::int32_t> outsides_;
  // The marks of the open projections whose projected-only views are open, innermost last.
  std::vector<Mark> projections_seen_from_items_;
  PartBindings* recording_ = nullptr;
};

// Whether two lists hold the same names, in any order.
bool same_names(const Scope::Names& a, const Scope::Names& b);

}  // namespace quarlen::validator
