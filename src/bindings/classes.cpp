#include "bindings/classes.h"

#include <string>
#include <vector>

namespace quarlen::bindings {

Ref make_type(const ClassSpec& spec) {
  // The spec's name must outlive the type; type names are few and live for the process.
  auto* qualified = new std::string(std::string("builtins.") + spec.name);

  std::vector<PyType_Slot> slots;
  auto add = [&](int slot, void* value) {
    if (value != nullptr) slots.push_back({slot, value});
  };
  add(Py_tp_doc, const_cast<char*>(spec.doc));
  add(Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc));
  add(Py_tp_new, reinterpret_cast<void*>(spec.new_));
  add(Py_tp_repr, reinterpret_cast<void*>(spec.repr));
  add(Py_tp_methods, spec.methods);
  add(Py_tp_getset, spec.properties);
  add(Py_nb_bool, reinterpret_cast<void*>(spec.bool_));
  // The length is a mapping length only; no class is a sequence.
  add(Py_mp_length, reinterpret_cast<void*>(spec.len));
  slots.push_back({0, nullptr});

  // No Py_TPFLAGS_BASETYPE: the classes cannot be subclassed.
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (spec.new_ == nullptr) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;

  PyType_Spec type_spec = {qualified->c_str(), static_cast<int>(spec.basicsize), 0, flags,
                           slots.data()};
  return check(PyType_FromSpec(&type_spec));
}

PyTypeObject* TypeCell::get(const ClassSpec& spec) noexcept {
  if (type_ != nullptr) return type_;
  PyObject* made = guard_object([&] { return make_type(spec); });
  if (made == nullptr) return nullptr;
  // Creating the type can run Python code; should another thread have filled the cell meanwhile,
  // the first type stays the only one handed out.
  if (type_ != nullptr) {
    Py_DECREF(made);
    return type_;
  }
  type_ = reinterpret_cast<PyTypeObject*>(made);
  return type_;
}

}  // namespace quarlen::bindings
