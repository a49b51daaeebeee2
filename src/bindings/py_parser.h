#pragma once

// The module function parse_query and its result class QueryInfo.

#include <string>
#include <vector>

#include "bindings/core.h"

namespace quarlen::bindings {

struct QueryInfoFields {
  std::vector<std::string> errors;  // empty when the query parsed, else its one error text
  std::vector<std::string> labels_used;
  std::vector<std::string> rel_types_used;
  std::vector<std::string> properties_used;
  bool is_valid = false;
};

struct PyQueryInfo {
  PyObject_HEAD
  QueryInfoFields inner;  // never changed after creation
};

}  // namespace quarlen::bindings
