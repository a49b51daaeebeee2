/*
 * Maps C++ failures at the Python boundary to Python errors and converts texts to Python objects.
 * guard calls set_error_from_current_exception from its catch block, which rethrows the in-flight
 * exception to sort it by type. Internal failures go through raise_panic, which reports on stderr,
 * then raises the lazily created panic class. Messages are decoded with "replace", so bad UTF-8 in
 * a message cannot stop the error from being set.
 */
#include "bindings/core.h"

#include <cstring>

#include "thread_pool.h"

namespace quarlen::bindings {

namespace {

// Created once with the interpreter lock held and kept for the process.
PyObject* g_panic_type = nullptr;

void raise_panic(const char* message) {
  std::fprintf(stderr, "quarlen panicked: %s\n", message);
  std::fflush(stderr);
  PyObject* type = panic_exception_type();
  // If text decoding fails below, its own error is the one left pending.
  if (type == nullptr) return;  // the failure to create the class is the pending error
  PyObject* text =
      PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)), "replace");
  if (text == nullptr) return;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

}  // namespace

PyObject* panic_exception_type() noexcept {
  if (g_panic_type == nullptr) {
    g_panic_type = PyErr_NewExceptionWithDoc(
        "quarlen._quarlen.PanicException",
        "An internal failure of quarlen. Derives from BaseException: it is not meant to be "
        "caught by ordinary error handling.",
        PyExc_BaseException, nullptr);
  }
  return g_panic_type;
}

void set_error_from_current_exception() noexcept {
  try {
    try {
      // Rethrowing the current exception lets the catch clauses sort it by type.
      throw;
    } catch (const PythonError&) {
      // Without this, the entry point would return failure with no error set.
      if (!PyErr_Occurred()) raise_panic("a failure was signalled without a Python error set");
    } catch (const PoolStartFailure& e) {
      PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& e) {
      raise_panic(e.what());
    } catch (...) {
      raise_panic("unknown C++ exception");
    }
  } catch (...) {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::fflush(stderr);
    std::abort();
  }
}

PythonError to_python_error(const CypherError& error) {
  std::string text = error.text();
  PyObject* message =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (message != nullptr) {
    PyErr_SetObject(PyExc_ValueError, message);
    Py_DECREF(message);
  }
  return PythonError{};
}

void raise(PyObject* type, std::string_view message) {
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text != nullptr) {
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  }
  throw PythonError{};
}

std::string type_name(PyObject* value) {
  // New reference, dropped on both paths below.
  PyObject* name = PyType_GetQualName(Py_TYPE(value));
  if (name != nullptr) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(name, &size);
    if (data != nullptr) {
      std::string result(data, static_cast<std::size_t>(size));
      Py_DECREF(name);
      return result;
    }
    Py_DECREF(name);
  }
  // Clears any error from the lookup so a message can still be built.
  PyErr_Clear();
  return "<failed to extract type name>";
}

Ref to_py(std::string_view utf8) {
  // Strict decoding: invalid UTF-8 raises UnicodeDecodeError instead of being replaced.
  return check(PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), nullptr));
}

Ref to_py_bool(bool value) {
  // The singletons are borrowed, so borrow adds the reference the returned Ref owns.
  return Ref::borrow(value ? Py_True : Py_False);
}

Ref to_py_uint(std::uint64_t value) {
  return check(PyLong_FromUnsignedLongLong(value));
}

Ref none() {
  return Ref::borrow(Py_None);
}

}  // namespace quarlen::bindings
