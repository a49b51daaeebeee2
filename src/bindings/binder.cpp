/*
 * Binds Python call arguments to a static parameter table, then converts each bound argument to a
 * C++ value. Both bind overloads follow the same path. place_positional fills BoundArgs slots in
 * table order, place_keyword matches each keyword name against the parameter names, and
 * check_missing raises for required slots still null. Converters run inside named, which rewrites
 * a TypeError to name the parameter and lets other exceptions pass unchanged.
 */
#include "bindings/binder.h"

#include <algorithm>
#include <cstring>

namespace quarlen::bindings {

namespace {

bool is_positional(const Param& p) {
  return p.kind == Param::Required || p.kind == Param::Optional;
}

bool is_required(const Param& p) {
  return p.kind == Param::Required || p.kind == Param::KeywordRequired;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
void append_name_list(std::string& out, const std::vector<const char*>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      if (names.size() > 2) out += ',';
      out += i + 1 == names.size() ? " and " : " ";
    }
    out += '\'';
    out += names[i];
    out += '\'';
  }
}

// Shared by both calling conventions, once positional arguments are in place and keywords
// applied: reports missing required parameters, positional ones first.
void check_missing(const Signature& sig, const BoundArgs& out) {
  // Two passes, positional first; raise throws, so a call missing both kinds reports only its
  // positional ones.
  for (bool keyword : {false, true}) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
      const Param& p = sig.params[i];
      // In the first pass this selects Required parameters, in the second KeywordRequired ones,
      // always only where no value was bound.
      if (is_required(p) && is_positional(p) != keyword && out[i] == nullptr) {
        missing.push_back(p.name);
      }
    }
    if (missing.empty()) continue;
    std::string message = sig.full_name;
    // For example, "Quarlen.validate() missing 1 required positional argument: 'query'".
    message += " missing " + std::to_string(missing.size()) + " required ";
    message += keyword ? "keyword" : "positional";
    message += missing.size() == 1 ? " argument: " : " arguments: ";
    append_name_list(message, missing);
    raise(PyExc_TypeError, message);
  }
}

std::size_t positional_count(const Signature& sig) {
  std::size_t n = 0;
  for (const Param& p : sig.params) n += is_positional(p) ? 1 : 0;
  return n;
}

void place_positional(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                      BoundArgs& out) {
  // BoundArgs holds kMaxParams slots, so a larger table would index past its array; Panic surfaces
  // as the panic exception.
  if (sig.params.size() > kMaxParams) throw Panic("too many parameters for the binder");
  std::size_t max = positional_count(sig);
  std::size_t given = static_cast<std::size_t>(nargs);
  // Too few positional arguments is left to check_missing, after keywords have had a chance to
  // fill the slots.
  if (given > max) {
    std::size_t required = 0;
    for (const Param& p : sig.params) required += p.kind == Param::Required ? 1 : 0;
    std::string message = sig.full_name;
    message += " takes ";
    // With {"schema"} Required and {"seed"} Optional, required is 1 and max is 2, so three
    // arguments give "takes from 1 to 2 positional arguments but 3 were given".
    if (required == max) {
      message += std::to_string(max);
    } else {
      message += "from " + std::to_string(required) + " to " + std::to_string(max);
    }
    message += " positional arguments but " + std::to_string(given);
    message += given == 1 ? " was given" : " were given";
    raise(PyExc_TypeError, message);
  }
  // Positional parameters lead the table, so argument i lands in slot i; the objects stay
  // borrowed.
  for (std::size_t i = 0; i < given; ++i) out.values_[i] = args[i];
}

void place_keyword(const Signature& sig, PyObject* name, PyObject* value, BoundArgs& out) {
  // A non-str name matches nothing and falls through to the unexpected-keyword error.
  if (PyUnicode_Check(name)) {
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
      if (PyUnicode_EqualToUTF8(name, sig.params[i].name)) {
        // The slot may already hold a positional argument or an earlier keyword.
        if (out[i] != nullptr) {
          PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", sig.full_name,
                       sig.params[i].name);
          throw PythonError{};
        }
        out.values_[i] = value;
        return;
      }
    }
  }
  PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", sig.full_name, name);
  throw PythonError{};
}

}  // namespace

BoundArgs bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  BoundArgs out;
  // Strips the PY_VECTORCALL_ARGUMENTS_OFFSET flag bit that vectorcall may set in the count.
  nargs = PyVectorcall_NARGS(nargs);
  place_positional(sig, args, nargs, out);
  if (kwnames != nullptr) {
    Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < count; ++k) {
      // Keyword values follow the positional ones in args, so the value for name k is at nargs +
      // k.
      place_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out);
    }
  }
  check_missing(sig, out);
  return out;
}

BoundArgs bind(const Signature& sig, PyObject* args, PyObject* kwargs) {
  BoundArgs out;
  // The address of item 0 is the tuple's item array, read as the positional argument vector.
  place_positional(sig, &PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), out);
  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* name = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &name, &value)) place_keyword(sig, name, value, out);
  }
  check_missing(sig, out);
  return out;
}

void raise_argument_error(const char* name) {
  // Takes the pending exception and clears it.
  PyObject* error = PyErr_GetRaisedException();
  // With nothing pending, the boundary reports this as a failure signalled without an error.
  if (error == nullptr) throw PythonError{};
  // Only an exact TypeError is rewritten; subclasses are put back unchanged.
  if (Py_TYPE(error) != reinterpret_cast<PyTypeObject*>(PyExc_TypeError)) {
    PyErr_SetRaisedException(error);
    throw PythonError{};
  }
  Ref original = Ref::steal(error);
  // %S formats str() of the original, giving "argument 'seed': <original message>".
  Ref message = check(PyUnicode_FromFormat("argument '%s': %S", name, original.get()));
  Ref wrapped = check(PyObject_CallOneArg(PyExc_TypeError, message.get()));
  // GetCause returns a new reference, which SetCause takes over, so the wrapper keeps the
  // original's cause rather than the original.
  PyException_SetCause(wrapped.get(), PyException_GetCause(original.get()));  // steals the cause
  PyErr_SetRaisedException(wrapped.release());
  throw PythonError{};
}

void raise_cast_error(PyObject* value, const char* expected) {
  raise(PyExc_TypeError, "'" + type_name(value) + "' object cannot be cast as '" + expected + "'");
}

void raise_argument_cast_error(PyObject* value, const char* name, const char* expected) {
  try {
    // raise_cast_error always throws PythonError, so the catch always adds the name: "argument
    // 'schema': 'int' object cannot be cast as 'dict'".
    raise_cast_error(value, expected);
  } catch (const PythonError&) {
    raise_argument_error(name);
  }
}

namespace {

// Runs a bare conversion; a failure gets the parameter's name by the rule of raise_argument_error.
template <class F>
auto named(const char* name, F&& convert) -> decltype(convert()) {
  try {
    return convert();
  } catch (const PythonError&) {
    // raise_argument_error never returns, so no value is needed after the catch.
    raise_argument_error(name);
  }
}

PyObject* as_index(PyObject* value) {
  // Accepts int and objects with __index__; returns a new reference, owned by the caller.
  PyObject* index = PyNumber_Index(value);
  if (index == nullptr) throw PythonError{};
  return index;
}

}  // namespace

std::string_view as_str(PyObject* value) {
  if (!PyUnicode_Check(value)) raise_cast_error(value, "str");
  Py_ssize_t size = 0;
  // Fails with UnicodeEncodeError for lone surrogates, which named passes through unchanged.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) throw PythonError{};
  return {data, static_cast<std::size_t>(size)};
}

std::string_view arg_str(PyObject* value, const char* name) {
  return named(name, [&] { return as_str(value); });
}

std::uint64_t arg_u64(PyObject* value, const char* name) {
  return named(name, [&] {
    Ref index = Ref::steal(as_index(value));
    unsigned long long result = PyLong_AsUnsignedLongLong(index.get());
    // -1 is also the error result, so PyErr_Occurred tells them apart; negative ints fail here
    // with OverflowError.
    if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw PythonError{};
    return static_cast<std::uint64_t>(result);
  });
}

PyObject* arg_dict(PyObject* value, const char* name) {
  if (!PyDict_Check(value)) raise_argument_cast_error(value, name, "dict");
  return value;
}

TextList arg_str_sequence(PyObject* value, const char* name) {
  return named(name, [&] {
    // A str is itself a sequence of str, so it is refused explicitly instead of being split.
    if (PyUnicode_Check(value)) raise(PyExc_TypeError, "a str cannot be extracted into a list");
    if (!PySequence_Check(value)) raise_cast_error(value, "Sequence");
    TextList items;
    // The length is only a hint: a sequence may report any size, so the reservation is capped
    // and the items themselves decide how many there are.
    constexpr Py_ssize_t kMaxReserve = 1 << 16;
    Py_ssize_t hint = PySequence_Size(value);
    if (hint < 0) {
      // A failed size is only a lost hint, so its error is dropped.
      PyErr_Clear();
    } else {
      items.reserve(static_cast<std::size_t>(std::min(hint, kMaxReserve)));
    }
    Ref iterator = check(PyObject_GetIter(value));
    // PyIter_Next returns null both at the end and on error; the check after the loop separates
    // them.
    while (PyObject* raw = PyIter_Next(iterator.get())) {
      Ref item = Ref::steal(raw);
      // A non-str item gives "argument '<name>': 'int' object cannot be cast as 'str'".
      items.push_back(as_str(item.get()), item.get());
    }
    if (PyErr_Occurred()) throw PythonError{};
    return items;
  });
}

}  // namespace quarlen::bindings
