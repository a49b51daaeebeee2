#pragma once

// The Python class CypherGenerator: one query generator with its own schema copy and random
// state.

#include "bindings/core.h"
#include "generator/generator.h"

namespace quarlen::bindings {

struct PyCypherGenerator {
  PyObject_HEAD
  // Only its random state changes, by generate and generate_batch.
  generator::CypherGenerator inner;
};

}  // namespace quarlen::bindings
