#pragma once

// The type getters of every class the module registers. Each returns the class's type object
// (borrowed), creating it on first call and caching it for the process; null with the Python
// error set when creation fails. Defined next to each class in src/bindings/py_*.cpp.
//
// module.cpp registers the classes in a fixed order from a table of these getters; a new class
// adds its getter here and one line to that table.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quarlen::bindings {

PyTypeObject* schema_type();                 // py_schema.cpp
PyTypeObject* quarlen_type();                // py_validator.cpp
PyTypeObject* validation_result_type();      // py_validator.cpp
PyTypeObject* validation_diagnostic_type();  // py_validator.cpp
PyTypeObject* cypher_generator_type();       // py_generator.cpp
PyTypeObject* query_info_type();             // py_parser.cpp

// The method definition of the module function parse_query (py_parser.cpp); module.cpp turns it
// into a built-in function bound to the module.
PyMethodDef* parse_query_def();

}  // namespace quarlen::bindings
