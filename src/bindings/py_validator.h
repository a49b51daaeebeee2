#pragma once

// The Python classes Quarlen (the validator), ValidationResult and ValidationDiagnostic.

#include <memory>

#include "bindings/core.h"
#include "diagnostics.h"
#include "validator/validate.h"

namespace quarlen::bindings {

struct PyQuarlen {
  PyObject_HEAD
  validator::Quarlen inner;  // holds its own schema copy; never changed after construction
};

struct PyValidationResult {
  PyObject_HEAD
  // Moved in from the validation, never changed, never null. Held on the heap so that the
  // object itself stays small: a batch makes one per query while holding the interpreter lock.
  std::unique_ptr<ValidationResult> inner;
};

// One diagnostic: a copy of the core finding, which shares its texts with the finding (nothing
// changes them), so it outlives its result.
struct PyValidationDiagnostic {
  PyObject_HEAD
  ValidationDiagnostic inner;
};

// A new ValidationResult object that takes over `result`. Throws PythonError.
Ref new_validation_result(ValidationResult&& result);

}  // namespace quarlen::bindings
