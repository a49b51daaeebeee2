#pragma once

// The one argument binder used by every Python-facing callable, and the argument converters.
//
// Declare a callable's parameters once, as a static table:
//
//   constexpr Param kValidateParams[] = {{"query"}};
//   constexpr Signature kValidate{"Quarlen.validate()", kValidateParams};
//
//   constexpr Param kNewParams[] = {{"schema"}, {"seed", Param::Optional}};
//   constexpr Signature kNew{"CypherGenerator.__new__()", kNewParams};
//
// The full name is "Class.method()" ("Class.__new__()" for constructors) or "function()". Then
// bind in the entry point (see classes.h for the wrappers that do this for you) and convert each
// argument by its parameter name:
//
//   const BoundArgs& a = ...;
//   std::string_view query = arg_str(a[0], "query");
//   std::optional<std::uint64_t> seed = arg_optional(a[1], arg_u64, "seed");
//
// Binding errors (TypeError, all naming the full name): missing required arguments, too many
// positional arguments, unexpected keyword, multiple values for one parameter. Converters raise
// "argument '<name>': <message>" for a TypeError of the conversion (keeping its __cause__) and
// pass every other exception (OverflowError, UnicodeEncodeError, ...) through unchanged.
// Everything throws PythonError after setting the Python error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/core.h"

namespace quarlen::bindings {

struct Param {
  enum Kind {
    Required,         // positional or keyword, must be given
    Optional,         // positional or keyword, may be left out (after the required ones)
    KeywordRequired,  // keyword only, must be given
    KeywordOptional,  // keyword only, may be left out
  };
  const char* name;
  Kind kind = Required;
};

// Keyword-only parameters come after all positional-or-keyword ones in the table.
struct Signature {
  const char* full_name;
  std::span<const Param> params;
};

inline constexpr std::size_t kMaxParams = 8;

// The result of binding: one borrowed object per parameter, in table order; null where the
// parameter was not given. Valid for the duration of the call.
class BoundArgs {
 public:
  PyObject* operator[](std::size_t i) const noexcept { return values_[i]; }
  bool has(std::size_t i) const noexcept { return values_[i] != nullptr; }
  PyObject* values_[kMaxParams] = {};
};

// Vectorcall / METH_FASTCALL|METH_KEYWORDS form: positional args, then kwnames (a tuple of str,
// or null) naming the trailing values of `args`.
BoundArgs bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// tp_new form: a tuple and an optional dict of keywords.
BoundArgs bind(const Signature& sig, PyObject* args, PyObject* kwargs);

// The pending exception, if exactly TypeError, becomes TypeError "argument '<name>': <message>"
// carrying over its __cause__; any other pending exception stays as it is. Always throws
// PythonError. Use it for custom conversions.
[[noreturn]] void raise_argument_error(const char* name);

// Sets TypeError "'<type of value>' object cannot be cast as '<expected>'" and throws.
[[noreturn]] void raise_cast_error(PyObject* value, const char* expected);
// Same text, prefixed with "argument '<name>': ".
[[noreturn]] void raise_argument_cast_error(PyObject* value, const char* name,
                                            const char* expected);

// --- Converters. `value` is a bound argument (non-null); `name` is the parameter's name. ---

// A str (subclasses accepted) as UTF-8. The view points into the str object's own UTF-8 cache,
// valid while the object lives (that is, for the call). Lone surrogates: UnicodeEncodeError.
std::string_view arg_str(PyObject* value, const char* name);
// An integer through the index protocol; out of range is the interpreter's OverflowError.
std::uint64_t arg_u64(PyObject* value, const char* name);
// A dict (subclasses accepted); returns the same borrowed object.
PyObject* arg_dict(PyObject* value, const char* name);
// The texts of a batch, readable from any thread without the interpreter lock. Short texts are
// copied one after another into a few large owned blocks: a handful of allocations for a whole
// batch instead of one per text, and no block is ever moved, so nothing is copied twice. A long
// text is not copied at all: the list keeps a reference to its str, whose UTF-8 form stays where
// it is while the str lives (a str never changes), so a batch holds no second copy of it, and a
// text too long to be read (2^32 - 1 bytes or more) costs nothing before it is refused. Create,
// fill and destroy the list with the interpreter lock held; only reading it may happen without.
class TextList {
 public:
  std::size_t size() const { return texts_.size(); }
  std::string_view operator[](std::size_t i) const { return texts_[i]; }
  void reserve(std::size_t count) { texts_.reserve(count); }
  // `text` is the UTF-8 form of `owner`, a str.
  void push_back(std::string_view text, PyObject* owner) {
    if (text.empty()) {
      texts_.emplace_back("");  // a view of a real (static) text, never of null
      return;
    }
    if (text.size() >= kBlockSize) {
      held_.push_back(Ref::borrow(owner));
      texts_.push_back(text);
      return;
    }
    if (text.size() > free_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
      next_ = blocks_.back().get();
      free_ = kBlockSize;
    }
    std::copy(text.begin(), text.end(), next_);
    texts_.emplace_back(next_, text.size());
    next_ += text.size();
    free_ -= text.size();
  }

 private:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<Ref> held_;                // the str objects of the long texts
  std::vector<std::string_view> texts_;  // into `blocks_` or into the strs of `held_`
  char* next_ = nullptr;                 // free space left in the last block
  std::size_t free_ = 0;
};

// A sequence of str that is not itself a str: the items, as a TextList.
TextList arg_str_sequence(PyObject* value, const char* name);

// Absent (null) or None gives nullopt; otherwise `convert(value, name)`.
template <class Convert>
auto arg_optional(PyObject* value, Convert convert, const char* name)
    -> std::optional<decltype(convert(value, name))> {
  if (value == nullptr || value == Py_None) return std::nullopt;
  return convert(value, name);
}

// Plain conversions without a parameter name, for values that are not call arguments (dict keys,
// sequence items). They raise the bare cast error.
std::string_view as_str(PyObject* value);  // str only, else "'T' object cannot be cast as 'str'"

}  // namespace quarlen::bindings
