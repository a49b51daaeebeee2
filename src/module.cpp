// Module definition and init of quarlen._quarlen.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

static PyModuleDef quarlen_module = {
    PyModuleDef_HEAD_INIT, "_quarlen", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyMODINIT_FUNC PyInit__quarlen(void) {
  PyObject* module = PyModule_Create(&quarlen_module);
  if (module == nullptr) return nullptr;
  PyObject* all = PyList_New(0);
  if (all == nullptr || PyModule_AddObject(module, "__all__", all) < 0) {
    Py_XDECREF(all);
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
