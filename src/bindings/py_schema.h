#pragma once

// The Python class Schema, and the binding of arguments that must be Schema objects.

#include "bindings/core.h"
#include "schema.h"

namespace quarlen::bindings {

struct PySchema {
  PyObject_HEAD
  Schema inner;  // never changed after construction
};

// A new Schema object holding `schema`. Throws PythonError.
Ref new_schema_object(Schema schema);

// Binds a call argument that must be a Schema object and returns its value, borrowed from the
// argument for the duration of the call (copy it to keep it). Otherwise raises TypeError
// "argument '<name>': '<type>' object cannot be cast as 'Schema'" and throws PythonError.
const Schema& extract_schema_argument(PyObject* value, const char* name);

}  // namespace quarlen::bindings
