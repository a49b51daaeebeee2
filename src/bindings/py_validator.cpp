#include "bindings/py_validator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bindings/binder.h"
#include "bindings/classes.h"
#include "bindings/py_schema.h"
#include "bindings/stack_room_call.h"
#include "bindings/types.h"
#include "text_forms.h"
#include "thread_pool.h"

namespace quarlen::bindings {

namespace {

// ---------------------------------------------------------------- ValidationDiagnostic

Ref optional_text(const std::optional<std::string>& text) {
  return text ? to_py(*text) : none();
}

Ref optional_number(const std::optional<std::uint32_t>& number) {
  return number ? to_py_uint(*number) : none();
}

void set_item(PyObject* dict, const char* key, Ref value) {
  check_status(PyDict_SetItemString(dict, key, value.get()));
}

Ref diagnostic_to_dict(const DiagnosticFields& d) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "code", to_py(d.code));
  set_item(dict.get(), "code_name", to_py(d.code_name));
  set_item(dict.get(), "severity", to_py(d.severity));
  set_item(dict.get(), "message", to_py(d.message));
  set_item(dict.get(), "suggestion_original", optional_text(d.suggestion_original));
  set_item(dict.get(), "suggestion_replacement", optional_text(d.suggestion_replacement));
  set_item(dict.get(), "suggestion_description", optional_text(d.suggestion_description));
  set_item(dict.get(), "position_line", optional_number(d.position_line));
  set_item(dict.get(), "position_col", optional_number(d.position_col));
  return dict;
}

const DiagnosticFields& fields(PyObject* self) {
  return native<PyValidationDiagnostic>(self).inner;
}

Ref diagnostic_code(PyObject* self) {
  return to_py(fields(self).code);
}
Ref diagnostic_code_name(PyObject* self) {
  return to_py(fields(self).code_name);
}
Ref diagnostic_severity(PyObject* self) {
  return to_py(fields(self).severity);
}
Ref diagnostic_message(PyObject* self) {
  return to_py(fields(self).message);
}
Ref diagnostic_suggestion_original(PyObject* self) {
  return optional_text(fields(self).suggestion_original);
}
Ref diagnostic_suggestion_replacement(PyObject* self) {
  return optional_text(fields(self).suggestion_replacement);
}
Ref diagnostic_suggestion_description(PyObject* self) {
  return optional_text(fields(self).suggestion_description);
}
Ref diagnostic_position_line(PyObject* self) {
  return optional_number(fields(self).position_line);
}
Ref diagnostic_position_col(PyObject* self) {
  return optional_number(fields(self).position_col);
}

Ref diagnostic_to_dict_method(PyObject* self, const BoundArgs&) {
  return diagnostic_to_dict(fields(self));
}

// Values go in as they are, without escaping.
Ref diagnostic_repr(PyObject* self) {
  const DiagnosticFields& d = fields(self);
  std::string text = "ValidationDiagnostic(code='";
  text.append(d.code);
  text += "', severity='";
  text.append(d.severity);
  text += "', message='";
  text += d.message;
  if (d.suggestion_replacement) {
    text += "', suggestion='";
    text += *d.suggestion_replacement;
  }
  text += "')";
  return to_py(text);
}

constexpr Signature kDiagnosticToDict{"ValidationDiagnostic.to_dict()", {}};

PyMethodDef diagnostic_methods[] = {
    method_def<kDiagnosticToDict, diagnostic_to_dict_method>("to_dict", "to_dict($self)\n--\n\n"),
    {},
};

PyGetSetDef diagnostic_properties[] = {
    property_def<diagnostic_code>("code", "Short error code (e.g. \"E201\")."),
    property_def<diagnostic_code_name>("code_name",
                                       "Human-readable code name (e.g. \"UnknownNodeLabel\")."),
    property_def<diagnostic_severity>("severity", "\"error\" or \"warning\"."),
    property_def<diagnostic_message>("message", "Full human-readable message."),
    property_def<diagnostic_suggestion_original>("suggestion_original",
                                                 "Original text fragment to replace, or None."),
    property_def<diagnostic_suggestion_replacement>("suggestion_replacement",
                                                    "Suggested replacement text, or None."),
    property_def<diagnostic_suggestion_description>(
        "suggestion_description", "Human-readable description of the suggestion, or None."),
    property_def<diagnostic_position_line>("position_line",
                                           "1-based line number (parse errors only), or None."),
    property_def<diagnostic_position_col>("position_col",
                                          "1-based column number (parse errors only), or None."),
    {},
};

Ref new_diagnostic(const ValidationDiagnostic& diagnostic) {
  return alloc_instance<PyValidationDiagnostic>(require_type(validation_diagnostic_type),
                                                DiagnosticFields::from_core(diagnostic));
}

// ---------------------------------------------------------------- ValidationResult

const ValidationResult& result(PyObject* self) {
  return *native<PyValidationResult>(self).inner;
}

Ref diagnostics_list(const ValidationResult& r) {
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(r.diagnostics.size())));
  for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                    new_diagnostic(r.diagnostics[i]).release());
  }
  return list;
}

Ref fixed_query(const ValidationResult& r) {
  return optional_text(r.fixed_query);
}

Ref result_is_valid(PyObject* self) {
  return to_py_bool(result(self).is_valid);
}
Ref result_errors(PyObject* self) {
  return to_py_list(result(self).errors);
}
Ref result_syntax_errors(PyObject* self) {
  return to_py_list(result(self).syntax_errors);
}
Ref result_semantic_errors(PyObject* self) {
  return to_py_list(result(self).semantic_errors);
}
Ref result_warnings(PyObject* self) {
  return to_py_list(result(self).warnings);
}
Ref result_fixed_query(PyObject* self) {
  return fixed_query(result(self));
}
Ref result_diagnostics(PyObject* self) {
  return diagnostics_list(result(self));
}

Ref result_to_dict(PyObject* self, const BoundArgs&) {
  const ValidationResult& r = result(self);
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "is_valid", to_py_bool(r.is_valid));
  set_item(dict.get(), "errors", to_py_list(r.errors));
  set_item(dict.get(), "syntax_errors", to_py_list(r.syntax_errors));
  set_item(dict.get(), "semantic_errors", to_py_list(r.semantic_errors));
  set_item(dict.get(), "warnings", to_py_list(r.warnings));
  set_item(dict.get(), "fixed_query", fixed_query(r));
  Ref diagnostics = check(PyList_New(static_cast<Py_ssize_t>(r.diagnostics.size())));
  for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
    Ref entry = diagnostic_to_dict(DiagnosticFields::from_core(r.diagnostics[i]));
    PyList_SET_ITEM(diagnostics.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  set_item(dict.get(), "diagnostics", std::move(diagnostics));
  return dict;
}

Ref result_to_json_method(PyObject* self, const BoundArgs&) {
  return to_py(result_to_json(result(self)));
}

Ref result_repr(PyObject* self) {
  const ValidationResult& r = result(self);
  std::string text = "ValidationResult(is_valid=";
  text += r.is_valid ? "true" : "false";
  text += ", errors=";
  text += repr_list(r.errors);
  text += ')';
  return to_py(text);
}

bool result_bool(PyObject* self) {
  return result(self).is_valid;
}

Py_ssize_t result_len(PyObject* self) {
  return static_cast<Py_ssize_t>(result(self).errors.size());
}

constexpr Signature kResultToDict{"ValidationResult.to_dict()", {}};
constexpr Signature kResultToJson{"ValidationResult.to_json()", {}};

PyMethodDef result_methods[] = {
    method_def<kResultToDict, result_to_dict>(
        "to_dict", "to_dict($self)\n--\n\nReturn the result as a plain Python dict."),
    method_def<kResultToJson, result_to_json_method>(
        "to_json", "to_json($self)\n--\n\nReturn the result as a compact JSON string."),
    {},
};

PyGetSetDef result_properties[] = {
    property_def<result_is_valid>("is_valid", ""),
    property_def<result_errors>("errors", "All errors (syntax + semantic) combined."),
    property_def<result_syntax_errors>("syntax_errors", "Parse/syntax errors only."),
    property_def<result_semantic_errors>("semantic_errors", "Schema-level semantic errors only."),
    property_def<result_warnings>(
        "warnings",
        "Advisory warnings (not errors \u2014 query still runs, but may be slow or incorrect)."),
    property_def<result_fixed_query>("fixed_query",
                                     "Auto-corrected query when all errors are fixable, or None."),
    property_def<result_diagnostics>(
        "diagnostics", "Structured diagnostics with error codes, suggestions, and positions."),
    {},
};

// ---------------------------------------------------------------- Quarlen

constexpr Param kSchemaParams[] = {{"schema"}};
constexpr Signature kQuarlenNew{"Quarlen.__new__()", kSchemaParams};
constexpr Param kQueryParams[] = {{"query"}};
constexpr Signature kValidate{"Quarlen.validate()", kQueryParams};
constexpr Param kQueriesParams[] = {{"queries"}};
constexpr Signature kValidateBatch{"Quarlen.validate_batch()", kQueriesParams};

const validator::Quarlen& quarlen_of(PyObject* self) {
  return native<PyQuarlen>(self).inner;
}

Ref quarlen_new(PyTypeObject* type, const BoundArgs& args) {
  const Schema& schema = extract_schema_argument(args[0], "schema");
  return alloc_instance<PyQuarlen>(type, validator::Quarlen(Schema(schema)));
}

Ref quarlen_schema(PyObject* self) {
  return new_schema_object(Schema(quarlen_of(self).schema()));
}

Ref quarlen_repr(PyObject*) {
  return to_py("Quarlen()");
}

Ref quarlen_validate(PyObject* self, const BoundArgs& args) {
  std::string_view query = arg_str(args[0], "query");
  const validator::Quarlen& quarlen = quarlen_of(self);
  return new_validation_result(with_stack_room([&] { return quarlen.validate(query); }));
}

// One result per query, each made on the heap by the worker that validates the query, so the
// results' memory is written by the workers in parallel; the calling thread only hands the
// pointers on.
using ResultSlots = std::vector<std::unique_ptr<ValidationResult>>;

// Queries taken by a worker at a time: small enough that the workers finish together (a batch
// of a few heavy queries still spreads one query per worker), large enough that taking them
// costs nothing beside validating them.
std::size_t batch_chunk(std::size_t count, std::size_t threads) {
  constexpr std::size_t kMaxChunk = 32;
  constexpr std::size_t kChunksPerThread = 8;
  return std::clamp<std::size_t>(count / (threads * kChunksPerThread), 1, kMaxChunk);
}

// Validates every query into the slot of its index. Runs without the interpreter lock and
// touches no Python object. Every worker takes chunks of consecutive queries from a shared
// counter until none are left; after a failure no worker takes a further chunk.
void validate_all(const validator::Quarlen& quarlen, const TextList& queries,
                  ResultSlots& results) {
  ThreadPool& pool = ThreadPool::instance();  // the first batch of the process creates it
  const std::size_t count = queries.size();
  auto fill = [&](std::size_t i) {
    results[i] = std::make_unique<ValidationResult>(quarlen.validate(queries[i]));
  };
  if (count <= 1) {
    // A batch of one runs on the calling thread, when its stack has room for the deepest text.
    if (count == 1 && !parser::stack_has_room()) {
      pool.run(1, fill);
    } else if (count == 1) {
      fill(0);
    }
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const std::size_t chunk = batch_chunk(count, pool.thread_count());
  std::size_t workers = std::min(pool.thread_count(), (count + chunk - 1) / chunk);
  pool.run(workers, [&](std::size_t) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
        if (first >= count) return;
        std::size_t last = std::min(count, first + chunk);
        for (std::size_t i = first; i < last; ++i) fill(i);
      }
    } catch (...) {
      failed.store(true, std::memory_order_relaxed);
      throw;
    }
  });
}

Ref quarlen_validate_batch(PyObject* self, const BoundArgs& args) {
  const validator::Quarlen& quarlen = quarlen_of(self);
  TextList queries = arg_str_sequence(args[0], "queries");
  ResultSlots results;
  std::exception_ptr failure;
  // The caller's reference keeps `self`, and so the validator, alive while the lock is released.
  PyThreadState* thread_state = PyEval_SaveThread();
  try {
    results.resize(queries.size());
    validate_all(quarlen, queries, results);
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(thread_state);
  queries = {};
  if (failure) std::rethrow_exception(failure);

  Ref list = check(PyList_New(static_cast<Py_ssize_t>(results.size())));
  PyTypeObject* type = require_type(validation_result_type);
  for (std::size_t i = 0; i < results.size(); ++i) {
    Ref item = alloc_instance<PyValidationResult>(type, std::move(results[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

PyMethodDef quarlen_methods[] = {
    method_def<kValidate, quarlen_validate>("validate", "validate($self, query)\n--\n\n"),
    method_def<kValidateBatch, quarlen_validate_batch>(
        "validate_batch",
        "validate_batch($self, queries)\n--\n\n"
        "Validate multiple queries at once and return one ``ValidationResult`` per query.\n\n"
        "The queries are validated in parallel on a thread pool, and the interpreter lock is\n"
        "released for the duration of the batch, so other Python threads (an asyncio event\n"
        "loop, for example) are not blocked meanwhile."),
    {},
};

PyGetSetDef quarlen_properties[] = {
    property_def<quarlen_schema>("schema", "The schema this validator was constructed with."),
    {},
};

}  // namespace

DiagnosticFields DiagnosticFields::from_core(const ValidationDiagnostic& diagnostic) {
  DiagnosticFields d;
  d.code = code_text(diagnostic.code);
  d.code_name = quarlen::code_name(diagnostic.code);
  d.severity = severity_name(diagnostic.severity);
  d.message = diagnostic.message;
  if (diagnostic.suggestion) {
    d.suggestion_original = diagnostic.suggestion->original;
    d.suggestion_replacement = diagnostic.suggestion->replacement;
    d.suggestion_description = diagnostic.suggestion->description;
  }
  if (diagnostic.position) {
    d.position_line = diagnostic.position->line;
    d.position_col = diagnostic.position->column;
  }
  return d;
}

Ref new_validation_result(ValidationResult&& value) {
  return alloc_instance<PyValidationResult>(require_type(validation_result_type),
                                            std::make_unique<ValidationResult>(std::move(value)));
}

PyTypeObject* quarlen_type() {
  static TypeCell cell;
  return cell.get({.name = "Quarlen",
                   .doc = "Quarlen(schema)\n--\n\n",
                   .basicsize = sizeof(PyQuarlen),
                   .dealloc = dealloc_instance<PyQuarlen>,
                   .new_ = constructor<kQuarlenNew, quarlen_new>,
                   .repr = unary_slot<quarlen_repr>,
                   .methods = quarlen_methods,
                   .properties = quarlen_properties});
}

PyTypeObject* validation_result_type() {
  static TypeCell cell;
  return cell.get({.name = "ValidationResult",
                   .doc = "",
                   .basicsize = sizeof(PyValidationResult),
                   .dealloc = dealloc_instance<PyValidationResult>,
                   .repr = unary_slot<result_repr>,
                   .methods = result_methods,
                   .properties = result_properties,
                   .bool_ = bool_slot<result_bool>,
                   .len = len_slot<result_len>});
}

PyTypeObject* validation_diagnostic_type() {
  static TypeCell cell;
  return cell.get({.name = "ValidationDiagnostic",
                   .doc = "",
                   .basicsize = sizeof(PyValidationDiagnostic),
                   .dealloc = dealloc_instance<PyValidationDiagnostic>,
                   .repr = unary_slot<diagnostic_repr>,
                   .methods = diagnostic_methods,
                   .properties = diagnostic_properties});
}

}  // namespace quarlen::bindings
