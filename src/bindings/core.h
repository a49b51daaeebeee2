#pragma once

// Basics of the Python boundary: reference ownership, the error-signalling convention, the guard
// that every entry point runs in, and conversions between C++ texts and Python objects.
//
// Error convention inside binding code: a function that finds a Python exception set (because a
// C API call failed, or because it raised one itself) throws `PythonError`. The guard turns that
// back into the C API's "return NULL / -1 with the error set". Any other C++ exception is an
// internal failure: `std::bad_alloc` becomes `MemoryError`, everything else the panic exception
// (derived from BaseException) with a report on stderr.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "error.h"
#include "quoted_text.h"

namespace quarlen::bindings {

// Thrown when a Python exception is set and the current entry point must fail with it.
struct PythonError {};

// An internal failure (a broken invariant). The guard raises it as the panic exception.
class Panic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Owns one strong reference (or none). Move-only; drops the reference when destroyed.
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(p_);
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(p_); }

  // Takes over a new reference as returned by the C API; null is kept as null.
  static Ref steal(PyObject* p) noexcept { return Ref(p); }
  // Takes a further reference to a borrowed object.
  static Ref borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return Ref(p);
  }

  PyObject* get() const noexcept { return p_; }
  // Hands the reference over to the caller (for functions that steal, or as a return value).
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) noexcept : p_(p) {}
  PyObject* p_ = nullptr;
};

// Takes over a new reference from the C API, throwing PythonError when it is null.
inline Ref check(PyObject* new_reference) {
  if (new_reference == nullptr) throw PythonError{};
  return Ref::steal(new_reference);
}
// Throws PythonError when a C API status result is negative.
inline void check_status(int status) {
  if (status < 0) throw PythonError{};
}

// The panic exception class (a BaseException subclass, not registered in the module).
// Borrowed; created on first use. Returns null with an error set if it cannot be created.
PyObject* panic_exception_type() noexcept;

// Sets the Python error for an exception caught at the boundary: PythonError leaves the pending
// error, std::bad_alloc sets MemoryError, anything else is reported on stderr and set as the panic
// exception. Call only from inside a catch block. Aborts the process if the conversion itself
// fails.
void set_error_from_current_exception() noexcept;

// Runs `body` (the whole work of one entry point) and maps any C++ exception to a Python error.
// `body` returns `Ref` (the result, non-null) or a plain value; `failure` is what the C API wants
// on error (nullptr, -1). Use it in every function the interpreter calls.
template <class R, class F>
R guard(R failure, F&& body) noexcept {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<F>, Ref>) {
      return body().release();
    } else {
      return body();
    }
  } catch (...) {
    set_error_from_current_exception();
    return failure;
  }
}

// Same, for bodies returning Ref, with null as the failure value.
template <class F>
PyObject* guard_object(F&& body) noexcept {
  return guard<PyObject*>(nullptr, std::forward<F>(body));
}

// Sets ValueError with the error's text form; returns the tag so the caller can throw it:
//   if (!result) throw to_python_error(result.error());
PythonError to_python_error(const CypherError& error);

// Raises `type` with a message (UTF-8) and throws PythonError.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// The qualified name of an object's type ("int", "NoneType"), or "<failed to extract type name>".
std::string type_name(PyObject* value);

// Conversions from C++ to new Python objects; all throw PythonError on failure.
Ref to_py(std::string_view utf8);
Ref to_py_bool(bool value);
Ref to_py_uint(std::uint64_t value);
Ref none();

// A new list of str from any range of texts (std::string, std::string_view, const char*).
template <class Range>
Ref to_py_list(const Range& items) {
  Ref list = check(PyList_New(0));
  for (const auto& item : items) {
    Ref text = to_py(std::string_view(item));
    check_status(PyList_Append(list.get(), text.get()));
  }
  return list;
}

// The repr list notation of any range of texts: ["a", "b"], each element as append_quoted
// writes it.
template <class Range>
std::string repr_list(const Range& items) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    append_quoted(out, std::string_view(item));
  }
  out += ']';
  return out;
}

}  // namespace quarlen::bindings
