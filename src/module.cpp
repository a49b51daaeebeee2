// Module definition and init of quarlen._quarlen.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "bindings/classes.h"
#include "bindings/core.h"
#include "bindings/types.h"

namespace quarlen::bindings {
namespace {

// Classes in registration order; the same order is the content of __all__.
struct ClassEntry {
  const char* name;
  PyTypeObject* (*get)();
};
const ClassEntry kClasses[] = {
    {"Schema", schema_type},
    {"Quarlen", quarlen_type},
    {"ValidationResult", validation_result_type},
    {"ValidationDiagnostic", validation_diagnostic_type},
    {"CypherGenerator", cypher_generator_type},
    {"QueryInfo", query_info_type},
};

// Module functions, registered after the classes, in this order.
using FunctionGetter = PyMethodDef* (*)();
const std::vector<FunctionGetter> kFunctions = {parse_query_def};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_quarlen", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The interpreter that first initialised the module; fixed for the process, also when that
// initialisation failed.
std::atomic<std::int64_t> g_owner{-1};
// The module once created successfully; kept for the process. Guarded by g_init_mutex.
PyObject* g_module = nullptr;
std::mutex g_init_mutex;

// Appends `name` to the module's __all__ (creating it when missing), then sets the attribute.
void add(PyObject* module, const char* name, PyObject* value) {
  PyObject* raw_all = PyObject_GetAttrString(module, "__all__");
  Ref all = Ref::steal(raw_all);
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonError{};
    PyErr_Clear();
    all = check(PyList_New(0));
    check_status(PyObject_SetAttrString(module, "__all__", all.get()));
  }
  Ref text = to_py(name);
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), text.get()) < 0) {
    throw Panic("could not append __name__ to __all__");
  }
  check_status(PyObject_SetAttrString(module, name, value));
}

void register_class(PyObject* module, const ClassEntry& entry) {
  PyTypeObject* type = entry.get();
  if (type == nullptr) {
    Ref cause = Ref::steal(PyErr_GetRaisedException());
    Ref message =
        check(PyUnicode_FromFormat("An error occurred while initializing class %s", entry.name));
    Ref error = check(PyObject_CallOneArg(PyExc_RuntimeError, message.get()));
    PyException_SetCause(error.get(), cause.release());
    PyErr_SetRaisedException(error.release());
    throw PythonError{};
  }
  add(module, entry.name, reinterpret_cast<PyObject*>(type));
}

void register_function(PyObject* module, PyMethodDef* def) {
  Ref module_name = check(PyModule_GetNameObject(module));
  Ref function = check(PyCFunction_NewEx(def, module, module_name.get()));
  Ref name = check(PyObject_GetAttrString(function.get(), "__name__"));
  std::string text(as_str(name.get()));
  add(module, text.c_str(), function.get());
}

// The module body: registers everything, stopping at the first failure.
void module_body(PyObject* module) {
  for (const ClassEntry& entry : kClasses) register_class(module, entry);
  for (FunctionGetter get : kFunctions) register_function(module, get());
}

Ref init_module() {
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  std::int64_t id = PyInterpreterState_GetID(interpreter);
  if (id == -1) throw PythonError{};
  std::int64_t expected = -1;
  if (!g_owner.compare_exchange_strong(expected, id) && expected != id) {
    raise(PyExc_ImportError, "quarlen._quarlen does not support sub-interpreters");
  }

  // A thread that finds another one creating the module waits without the interpreter lock.
  std::unique_lock<std::mutex> lock(g_init_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    Py_BEGIN_ALLOW_THREADS
    lock.lock();
    Py_END_ALLOW_THREADS
  }
  if (g_module != nullptr) return Ref::borrow(g_module);

  Ref module = check(PyModule_Create2(&module_def, PYTHON_API_VERSION));
  module_body(module.get());
  g_module = Ref::borrow(module.get()).release();
  return module;
}

}  // namespace
}  // namespace quarlen::bindings

PyMODINIT_FUNC PyInit__quarlen(void) {
  return quarlen::bindings::guard_object([] { return quarlen::bindings::init_module(); });
}
