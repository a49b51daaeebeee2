#pragma once

// The Python classes Quarlen (the validator), ValidationResult and ValidationDiagnostic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// One diagnostic as Python shows it: an independent copy, so it outlives its result.
struct DiagnosticFields {
  std::string_view code;       // from the static code table
  std::string_view code_name;  // likewise
  std::string_view severity;   // "error" or "warning"
  std::string message;
  std::optional<std::string> suggestion_original;
  std::optional<std::string> suggestion_replacement;
  std::optional<std::string> suggestion_description;
  std::optional<std::uint32_t> position_line;
  std::optional<std::uint32_t> position_col;

  static DiagnosticFields from_core(const ValidationDiagnostic& diagnostic);
};

struct PyValidationDiagnostic {
  PyObject_HEAD
  DiagnosticFields inner;
};

// A new ValidationResult object that takes over `result`. Throws PythonError.
Ref new_validation_result(ValidationResult&& result);

}  // namespace quarlen::bindings
