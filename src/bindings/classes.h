#pragma once

// Declaring a Python class as a heap type, and the guarded entry-point wrappers.
//
// A class in four steps (see py_schema.cpp for a complete one):
//
// 1. The object: the header, then the native value, named `inner`.
//      struct PyQuarlen { PyObject_HEAD validator::Quarlen inner; };
//
// 2. The entry points, as plain C++ functions that throw PythonError (or anything else) on
//    failure; the wrappers bind the arguments with the one binder and run them in the guard:
//      Ref quarlen_new(PyTypeObject* type, const BoundArgs& a);       // constructor
//      Ref quarlen_validate(PyObject* self, const BoundArgs& a);      // method / static method
//      Ref quarlen_schema(PyObject* self);                            // property getter, __repr__
//
// 3. The tables (arrays with static storage, ended by a zero entry):
//      constexpr Param kValidateParams[] = {{"query"}};
//      constexpr Signature kValidate{"Quarlen.validate()", kValidateParams};
//      PyMethodDef quarlen_methods[] = {
//          method_def<kValidate, quarlen_validate>("validate", "validate($self, query)\n--\n\n"),
//          {},
//      };
//      PyGetSetDef quarlen_properties[] = {
//          property_def<quarlen_schema>("schema", "The schema this validator was ..."),
//          {},
//      };
//    Static methods use static_method_def (the body gets null as `self`); module functions use
//    function_def (the body gets the module as `self`).
//
// 4. The type getter (declared in bindings/types.h), creating the type once per process:
//      PyTypeObject* quarlen_type() {
//        static TypeCell cell;
//        return cell.get({.name = "Quarlen", .doc = "Quarlen(schema)\n--\n\n",
//                         .basicsize = sizeof(PyQuarlen),
//                         .dealloc = dealloc_instance<PyQuarlen>,
//                         .new_ = constructor<kNew, quarlen_new>,
//                         .repr = unary_slot<quarlen_repr>,
//                         .methods = quarlen_methods, .properties = quarlen_properties});
//      }
//    A class without constructor leaves `new_` null and gets the disallow-instantiation flag.
//    Every type is named "builtins.<name>", based on object, not subclassable, without __dict__,
//    weak references, comparison or hashing of its own.
//
// Instances are made with alloc_instance<PyQuarlen>(quarlen_type(), value).

#include <new>
#include <utility>

#include "bindings/binder.h"
#include "bindings/core.h"

namespace quarlen::bindings {

struct ClassSpec {
  const char* name = nullptr;  // bare class name; the type name is "builtins." + name
  const char* doc = nullptr;   // "Name(params)\n--\n\n" then the doc text, or null
  Py_ssize_t basicsize = 0;
  destructor dealloc = nullptr;
  newfunc new_ = nullptr;  // null: instances cannot be created from Python
  reprfunc repr = nullptr;
  PyMethodDef* methods = nullptr;
  PyGetSetDef* properties = nullptr;
  inquiry bool_ = nullptr;  // nb_bool
  lenfunc len = nullptr;    // mp_length (len() as a mapping length)
};

// Creates a heap type from `spec`. New reference; throws PythonError.
Ref make_type(const ClassSpec& spec);

// Caches one type object for the rest of the process. get() returns it (borrowed), creating it on
// first call; on failure it returns null with the Python error set and tries again next time.
// Call with the interpreter lock held.
class TypeCell {
 public:
  PyTypeObject* get(const ClassSpec& spec) noexcept;

 private:
  PyTypeObject* type_ = nullptr;
};

// Same as the getter but throws PythonError instead of returning null.
inline PyTypeObject* require_type(PyTypeObject* (*getter)()) {
  PyTypeObject* type = getter();
  if (type == nullptr) throw PythonError{};
  return type;
}

// A new instance of `type` whose `inner` is move-constructed from `value`. Throws PythonError.
template <class Obj, class Value>
Ref alloc_instance(PyTypeObject* type, Value&& value) {
  Ref object = check(type->tp_alloc(type, 0));
  Obj* self = reinterpret_cast<Obj*>(object.get());
  // tp_alloc zeroes the memory; until `inner` is constructed the object must not reach dealloc,
  // so a throwing construction frees the raw memory itself.
  try {
    new (&self->inner) decltype(Obj::inner)(std::forward<Value>(value));
  } catch (...) {
    PyObject* raw = object.release();
    Py_TYPE(raw)->tp_free(raw);
    Py_DECREF(type);
    throw;
  }
  return object;
}

// tp_dealloc for objects made by alloc_instance.
template <class Obj>
void dealloc_instance(PyObject* object) noexcept {
  using Inner = decltype(Obj::inner);
  PyTypeObject* type = Py_TYPE(object);
  reinterpret_cast<Obj*>(object)->inner.~Inner();
  type->tp_free(object);
  Py_DECREF(type);
}

// The native object behind `self` (the wrappers only pass instances of the right type).
template <class Obj>
Obj& native(PyObject* self) noexcept {
  return *reinterpret_cast<Obj*>(self);
}

// --- Entry-point wrappers: bind, run the body inside the guard. ---

using MethodBody = Ref (*)(PyObject* self, const BoundArgs& args);
using NewBody = Ref (*)(PyTypeObject* type, const BoundArgs& args);
using UnaryBody = Ref (*)(PyObject* self);

template <const Signature& Sig, MethodBody Body>
PyObject* fastcall(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kwnames) noexcept {
  return guard_object([&] { return Body(self, bind(Sig, args, nargs, kwnames)); });
}

template <const Signature& Sig, NewBody Body>
PyObject* constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  return guard_object([&] { return Body(type, bind(Sig, args, kwargs)); });
}

template <UnaryBody Body>
PyObject* unary_slot(PyObject* self) noexcept {
  return guard_object([&] { return Body(self); });
}

template <UnaryBody Body>
PyObject* getter(PyObject* self, void*) noexcept {
  return guard_object([&] { return Body(self); });
}

template <bool (*Body)(PyObject* self)>
int bool_slot(PyObject* self) noexcept {
  return guard<int>(-1, [&] { return Body(self) ? 1 : 0; });
}

template <Py_ssize_t (*Body)(PyObject* self)>
Py_ssize_t len_slot(PyObject* self) noexcept {
  return guard<Py_ssize_t>(-1, [&] { return Body(self); });
}

// Method table entries. `doc` follows the text-signature convention: "name($self, a)\n--\n\n"
// then the doc text (static methods and functions without "$self").
template <const Signature& Sig, MethodBody Body>
inline PyMethodDef method_def(const char* name, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<Sig, Body>)),
          METH_FASTCALL | METH_KEYWORDS, doc};
}

template <const Signature& Sig, MethodBody Body>
inline PyMethodDef static_method_def(const char* name, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fastcall<Sig, Body>)),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, doc};
}

// A module-level function; create it with PyCFunction_NewEx(&def, module, module_name).
template <const Signature& Sig, MethodBody Body>
inline PyMethodDef function_def(const char* name, const char* doc) {
  return method_def<Sig, Body>(name, doc);
}

// A read-only property: assigning or deleting raises the interpreter's AttributeError.
template <UnaryBody Body>
inline PyGetSetDef property_def(const char* name, const char* doc) {
  return {name, &getter<Body>, nullptr, doc, nullptr};
}

}  // namespace quarlen::bindings
