/*
 * Exposes the validator as three Python classes. Quarlen checks one query or a batch against its
 * own copy of a schema. ValidationResult wraps a heap-held result, and ValidationDiagnostic holds
 * its own copy of one finding. validate runs on the calling thread while holding the interpreter
 * lock. validate_batch binds the queries, releases the lock, fills one result slot per query on
 * the shared thread pool, then takes the lock back and wraps each result in input order. Dict and
 * message-list conversions go through SharedStrs, so a text stored at one address becomes a single
 * str within one conversion.
 */
#include "bindings/py_validator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The str objects of one conversion by the address of their text: a text that many findings share
// (a message, a code) becomes one object, referenced from every place that shows it.
class SharedStrs {
 public:
  // Borrowed; lives as long as the cache.
  PyObject* get(std::string_view text) {
    // The key is the text's address and size, not its contents. Two equal texts stored at
    // different addresses get separate str objects, while the same stored message met again reuses
    // one.
    auto [entry, added] = made_.try_emplace(Key{text.data(), text.size()});
    if (added) {
      // If creating the str fails, the empty entry is removed, so a later get cannot return its
      // null slot.
      try {
        entry->second = to_py(text);
      } catch (...) {
        made_.erase(entry);
        throw;
      }
    }
    // Borrowed from the map, which holds the only reference the cache owns.
    return entry->second.get();
  }
  // A new strong reference, for callers that hand ownership on to a dict or list.
  Ref ref(std::string_view text) { return Ref::borrow(get(text)); }

 private:
  struct Key {
    const char* data;
    std::size_t size;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      // The size is mixed into the address hash, so a text and a shorter view at the same address
      // hash apart.
      return std::hash<const void*>{}(k.data) ^ (k.size * 0x9e3779b97f4a7c15ull);
    }
  };
  // Every entry holds a strong reference, released when the cache is destroyed at the end of its
  // conversion.
  std::unordered_map<Key, Ref, KeyHash> made_;
};

// PyDict_SetItemString does not steal, so the dict adds its own reference and `value` is released
// on return.
void set_item(PyObject* dict, const char* key, Ref value) {
  check_status(PyDict_SetItemString(dict, key, value.get()));
}

// None when the finding has no position.
Ref line_of(const ValidationDiagnostic& d) {
  return d.position ? to_py_uint(d.position->line) : none();
}
Ref column_of(const ValidationDiagnostic& d) {
  return d.position ? to_py_uint(d.position->column) : none();
}

// One of the suggestion's three texts, or None.
template <std::string Suggestion::*Field>
Ref suggestion_text(const ValidationDiagnostic& d, SharedStrs* strs = nullptr) {
  if (!d.suggestion) return none();
  const std::string& text = (*d.suggestion).*Field;
  return strs != nullptr ? strs->ref(text) : to_py(text);
}

// All nine keys are always present; a missing suggestion or position gives None for its keys.
Ref diagnostic_to_dict(const ValidationDiagnostic& d, SharedStrs& strs) {
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "code", strs.ref(code_text(d.code)));
  set_item(dict.get(), "code_name", strs.ref(code_name(d.code)));
  set_item(dict.get(), "severity", strs.ref(severity_name(d.severity)));
  set_item(dict.get(), "message", strs.ref(d.message_text()));
  set_item(dict.get(), "suggestion_original", suggestion_text<&Suggestion::original>(d, &strs));
  set_item(dict.get(), "suggestion_replacement",
           suggestion_text<&Suggestion::replacement>(d, &strs));
  set_item(dict.get(), "suggestion_description",
           suggestion_text<&Suggestion::description>(d, &strs));
  set_item(dict.get(), "position_line", line_of(d));
  set_item(dict.get(), "position_col", column_of(d));
  return dict;
}

const ValidationDiagnostic& diagnostic(PyObject* self) {
  return native<PyValidationDiagnostic>(self).inner;
}

Ref diagnostic_code(PyObject* self) {
  return to_py(code_text(diagnostic(self).code));
}
Ref diagnostic_code_name(PyObject* self) {
  return to_py(code_name(diagnostic(self).code));
}
Ref diagnostic_severity(PyObject* self) {
  return to_py(severity_name(diagnostic(self).severity));
}
Ref diagnostic_message(PyObject* self) {
  return to_py(diagnostic(self).message_text());
}
Ref diagnostic_suggestion_original(PyObject* self) {
  return suggestion_text<&Suggestion::original>(diagnostic(self));
}
Ref diagnostic_suggestion_replacement(PyObject* self) {
  return suggestion_text<&Suggestion::replacement>(diagnostic(self));
}
Ref diagnostic_suggestion_description(PyObject* self) {
  return suggestion_text<&Suggestion::description>(diagnostic(self));
}
Ref diagnostic_position_line(PyObject* self) {
  return line_of(diagnostic(self));
}
Ref diagnostic_position_col(PyObject* self) {
  return column_of(diagnostic(self));
}

// Each call uses a new cache, so no str is shared between two to_dict results.
Ref diagnostic_to_dict_method(PyObject* self, const BoundArgs&) {
  SharedStrs strs;
  return diagnostic_to_dict(diagnostic(self), strs);
}

// Values go in as they are, without escaping.
Ref diagnostic_repr(PyObject* self) {
  const ValidationDiagnostic& d = diagnostic(self);
  std::string text = "ValidationDiagnostic(code='";
  text.append(code_text(d.code));
  text += "', severity='";
  text.append(severity_name(d.severity));
  text += "', message='";
  text.append(d.message_text());
  // Only the replacement text is shown, and only when there is a suggestion.
  if (d.suggestion) {
    text += "', suggestion='";
    text += d.suggestion->replacement;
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

// ---------------------------------------------------------------- ValidationResult

const ValidationResult& result(PyObject* self) {
  // inner is dereferenced without a check; every instance shown here is created with a filled
  // pointer.
  return *native<PyValidationResult>(self).inner;
}

// A new list of the list's messages; equal findings' messages are one str.
Ref message_list(const ValidationResult& r, MessageList which, SharedStrs& strs) {
  // The list is sized by count(which) before the loop, so count must agree with listed_in;
  // otherwise some slots stay unfilled.
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(r.count(which))));
  Py_ssize_t i = 0;
  for (const ValidationDiagnostic& d : r.diagnostics) {
    if (!listed_in(which, d)) continue;
    // PyList_SET_ITEM steals the reference that release hands over.
    PyList_SET_ITEM(list.get(), i++, strs.ref(d.message_text()).release());
  }
  return list;
}

// Used by the property getters; texts are only shared within the one list.
Ref message_list(const ValidationResult& r, MessageList which) {
  SharedStrs strs;
  return message_list(r, which, strs);
}

// Each access copies every diagnostic into a new object, so two reads of diagnostics give distinct
// objects.
Ref diagnostics_list(const ValidationResult& r) {
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(r.diagnostics.size())));
  PyTypeObject* type = require_type(validation_diagnostic_type);
  for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
    Ref item = alloc_instance<PyValidationDiagnostic>(type, r.diagnostics[i]);
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

Ref fixed_query(const ValidationResult& r) {
  return r.fixed_query ? to_py(*r.fixed_query) : none();
}

Ref result_is_valid(PyObject* self) {
  return to_py_bool(result(self).is_valid);
}
Ref result_errors(PyObject* self) {
  return message_list(result(self), MessageList::Errors);
}
Ref result_syntax_errors(PyObject* self) {
  return message_list(result(self), MessageList::SyntaxErrors);
}
Ref result_semantic_errors(PyObject* self) {
  return message_list(result(self), MessageList::SemanticErrors);
}
Ref result_warnings(PyObject* self) {
  return message_list(result(self), MessageList::Warnings);
}
Ref result_fixed_query(PyObject* self) {
  return fixed_query(result(self));
}
Ref result_diagnostics(PyObject* self) {
  return diagnostics_list(result(self));
}

// One cache serves the whole dict. A message that appears in errors, semantic_errors and a
// diagnostics entry is therefore the same str object in each place.
Ref result_to_dict(PyObject* self, const BoundArgs&) {
  const ValidationResult& r = result(self);
  SharedStrs strs;
  Ref dict = check(PyDict_New());
  set_item(dict.get(), "is_valid", to_py_bool(r.is_valid));
  set_item(dict.get(), "errors", message_list(r, MessageList::Errors, strs));
  set_item(dict.get(), "syntax_errors", message_list(r, MessageList::SyntaxErrors, strs));
  set_item(dict.get(), "semantic_errors", message_list(r, MessageList::SemanticErrors, strs));
  set_item(dict.get(), "warnings", message_list(r, MessageList::Warnings, strs));
  set_item(dict.get(), "fixed_query", fixed_query(r));
  Ref diagnostics = check(PyList_New(static_cast<Py_ssize_t>(r.diagnostics.size())));
  for (std::size_t i = 0; i < r.diagnostics.size(); ++i) {
    Ref entry = diagnostic_to_dict(r.diagnostics[i], strs);
    PyList_SET_ITEM(diagnostics.get(), static_cast<Py_ssize_t>(i), entry.release());
  }
  set_item(dict.get(), "diagnostics", std::move(diagnostics));
  return dict;
}

Ref result_to_json_method(PyObject* self, const BoundArgs&) {
  return to_py(result_to_json(result(self)));
}

// Only errors are shown; warnings and diagnostics are left out.
Ref result_repr(PyObject* self) {
  const ValidationResult& r = result(self);
  std::string text = "ValidationResult(is_valid=";
  text += r.is_valid ? "true" : "false";
  text += ", errors=";
  text += repr_list(r.errors());
  text += ')';
  return to_py(text);
}

bool result_bool(PyObject* self) {
  return result(self).is_valid;
}

// len counts errors only, warnings excluded. Truth comes from the bool slot (is_valid), which
// Python consults before len.
Py_ssize_t result_len(PyObject* self) {
  return static_cast<Py_ssize_t>(result(self).count(MessageList::Errors));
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

// The validator keeps its own copy of the schema; the argument is only borrowed for this call.
Ref quarlen_new(PyTypeObject* type, const BoundArgs& args) {
  const Schema& schema = extract_schema_argument(args[0], "schema");
  return alloc_instance<PyQuarlen>(type, validator::Quarlen(Schema(schema)));
}

// Each access copies the schema into a new Schema object, so `q.schema is q.schema` is False.
Ref quarlen_schema(PyObject* self) {
  return new_schema_object(Schema(quarlen_of(self).schema()));
}

Ref quarlen_repr(PyObject*) {
  return to_py("Quarlen()");
}

// The view borrows the argument for the call; validation runs with the lock held.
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
  // Example: 1000 queries on 8 threads gives 1000 / 64 = 15. 10 queries on 8 threads gives 0,
  // raised to 1. 100000 queries on 4 threads gives 3125, capped at 32.
  return std::clamp<std::size_t>(count / (threads * kChunksPerThread), 1, kMaxChunk);
}

// Validates every query into the slot of its index. Runs without the interpreter lock and
// touches no Python object. Every worker takes chunks of consecutive queries from a shared
// counter until none are left; after a failure no worker takes a further chunk.
void validate_all(const validator::Quarlen& quarlen, const TextList& queries,
                  ResultSlots& results) {
  // All batches share this pool.
  ThreadPool& pool = ThreadPool::instance();  // the first batch of the process creates it
  const std::size_t count = queries.size();
  auto fill = [&](std::size_t i) {
    results[i] = std::make_unique<ValidationResult>(quarlen.validate(queries[i]));
  };
  // An empty batch does nothing, and its result list stays empty.
  if (count <= 1) {
    // A batch of one runs on the calling thread, when its stack has room for the deepest text.
    if (count == 1 && !parser::stack_has_room()) {
      pool.run(1, fill);
    } else if (count == 1) {
      fill(0);
    }
    return;
  }
  // `next` is the first unclaimed index; `failed` stops the other workers from claiming further
  // chunks.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const std::size_t chunk = batch_chunk(count, pool.thread_count());
  // No more workers than chunks. For example, 10 queries with a chunk of 1 on 8 threads starts 8
  // workers; 100 queries with a chunk of 32 makes 4 chunks and so at most 4 workers.
  std::size_t workers = std::min(pool.thread_count(), (count + chunk - 1) / chunk);
  pool.run(workers, [&](std::size_t) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        // fetch_add hands each range to exactly one worker; it may run past count, which the next
        // line turns into an exit.
        std::size_t first = next.fetch_add(chunk, std::memory_order_relaxed);
        if (first >= count) return;
        std::size_t last = std::min(count, first + chunk);
        for (std::size_t i = first; i < last; ++i) fill(i);
      }
    } catch (...) {
      // Set before rethrowing, so the other workers stop after their current chunk.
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
    // The resize is inside the try because it can throw while the lock is released; every failure
    // is only captured here and raised later.
    results.resize(queries.size());
    validate_all(quarlen, queries, results);
  } catch (...) {
    failure = std::current_exception();
  }
  // The lock is taken back before any Python API call, whether or not the batch failed.
  PyEval_RestoreThread(thread_state);
  // The query texts are dropped after the lock is back and before the results are wrapped.
  queries = {};
  // Rethrown only once the lock is held; any results already filled are freed with the vector.
  if (failure) std::rethrow_exception(failure);

  Ref list = check(PyList_New(static_cast<Py_ssize_t>(results.size())));
  PyTypeObject* type = require_type(validation_result_type);
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Each result's pointer moves into its object in query order, so no result is copied.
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

// Moves the value onto the heap; the new object owns it through the unique_ptr.
Ref new_validation_result(ValidationResult&& value) {
  return alloc_instance<PyValidationResult>(require_type(validation_result_type),
                                            std::make_unique<ValidationResult>(std::move(value)));
}

// The type is built on the first call and cached; the constructor slot binds a Schema argument.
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

// No constructor slot is given: instances come from validate, validate_batch and
// new_validation_result.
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

// No constructor slot is given: instances come from the diagnostics property.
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
